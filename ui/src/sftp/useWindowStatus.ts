// The window's status line and whether it is busy.
import { useCallback, useRef, useState } from 'react';
import { errorText, t } from './windowText';

export function useWindowStatus() {
  const [status, setStatus] = useState(() => t('sftp.connecting'));
  const [busy, setBusyState] = useState(false);
  const busyRef = useRef(false);

  const setBusy = useCallback((on: boolean) => {
    busyRef.current = on;
    setBusyState(on);
  }, []);
  const fail = useCallback((e: unknown) => setStatus(t('sftp.error', { err: errorText(e) })), []);
  return { status, setStatus, busy, busyRef, setBusy, fail };
}

export type WindowStatus = ReturnType<typeof useWindowStatus>;
