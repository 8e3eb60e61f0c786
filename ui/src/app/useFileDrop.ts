import { useEffect, useRef, useState } from 'react';
import { dropFilesOnActivePane, useTerminalServices } from '../terminal';
import { DRAG_DROP_EVENT, onWindowEvent } from '../window';

export const DROP_ERROR_MS = 6000;

/** Files dragged onto the window from the desktop: the overlay while they hover, then the drop. */
export function useFileDrop() {
  const [over, setOver] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const services = useTerminalServices();
  useEffect(() => {
    const notice = (text: string, ms: number) => {
      clearTimeout(timer.current);
      setMessage(text);
      if (ms > 0) timer.current = setTimeout(() => setMessage(null), ms);
    };
    let off = () => {};
    try {
      off = onWindowEvent(DRAG_DROP_EVENT, (payload) => {
        const p = (payload ?? {}) as { type?: string; paths?: unknown };
        if (p.type === 'enter' || p.type === 'over') setOver(true);
        else if (p.type === 'leave') setOver(false);
        else if (p.type === 'drop') {
          setOver(false);
          const paths = Array.isArray(p.paths) ? p.paths.filter((x): x is string => typeof x === 'string') : [];
          void dropFilesOnActivePane(services, paths, notice);
        }
      });
    } catch (e) {
      notice(e instanceof Error ? e.message : String(e), DROP_ERROR_MS);
    }
    return () => {
      off();
      clearTimeout(timer.current);
    };
  }, [services]);
  return { over, message };
}
