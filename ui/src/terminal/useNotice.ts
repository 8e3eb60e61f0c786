import { useRef, useState } from 'react';

/** A notice shown in the pane for `ms` (2.6 s unless told; 0 keeps it until the next one). */
export function useNotice(): [string | null, (text: string, ms?: number) => void] {
  const [notice, setNotice] = useState<string | null>(null);
  const noticeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const showNotice = (text: string, ms = 2600) => {
    if (noticeTimer.current) clearTimeout(noticeTimer.current);
    setNotice(text);
    noticeTimer.current = ms === 0 ? null : setTimeout(() => setNotice(null), ms);
  };
  return [notice, showNotice];
}
