// Files dragged onto the window from the desktop: the window is marked while they hover, and a
// drop uploads them into the remote folder shown at that moment.
import { useEffect, useRef, useState } from 'react';
import { listen } from '../bridge';

// The window host's event for files from other programs: {type: "enter" | "over" | "leave" | "drop", paths?}.
const DRAG_DROP_EVENT = 'window-drag-drop';

export function useDesktopDrop(upload: (paths: string[]) => void): boolean {
  const [over, setOver] = useState(false);
  const latest = useRef(upload);
  latest.current = upload;
  useEffect(
    () =>
      listen(DRAG_DROP_EVENT, (payload) => {
        const p = (payload ?? {}) as { type?: unknown; paths?: unknown };
        if (p.type === 'enter' || p.type === 'over') setOver(true);
        else if (p.type === 'leave') setOver(false);
        else if (p.type === 'drop') {
          setOver(false);
          const paths = Array.isArray(p.paths) ? p.paths.filter((x): x is string => typeof x === 'string' && x !== '') : [];
          latest.current(paths);
        }
      }),
    [],
  );
  return over;
}
