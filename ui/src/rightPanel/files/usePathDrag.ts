// Dragging an entry's path onto a terminal pane, which types it there.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { typePath } from '../panelActions';
import { isDrag } from './paths';

const GHOST_OFFSET = { x: 12, y: 14 };
// The click that ends a drag arrives right after the release, if at all.
const CLICK_AFTER_DRAG_MS = 400;

export interface Ghost {
  name: string;
  x: number;
  y: number;
}

export interface PathDrag {
  ghost: Ghost | null;
  /** True for the click that ends a drag, which must not open the entry. */
  consumeClick(): boolean;
  start(e: ReactPointerEvent<HTMLElement>, path: string, name: string): void;
}

export function usePathDrag(): PathDrag {
  const [ghost, setGhost] = useState<Ghost | null>(null);
  const dragEndedAt = useRef(0);
  const stop = useRef<(() => void) | null>(null);
  useEffect(() => () => stop.current?.(), []);

  const start = (e: ReactPointerEvent<HTMLElement>, path: string, name: string) => {
    if (e.button !== 0) return;
    stop.current?.();
    const from = { x: e.clientX, y: e.clientY };
    const handle = e.currentTarget;
    const id = e.pointerId;
    let started = false;
    const move = (ev: PointerEvent) => {
      if (ev.pointerId !== id) return;
      if (!started && isDrag(from, { x: ev.clientX, y: ev.clientY })) {
        started = true;
        try {
          handle.setPointerCapture(id);
        } catch {
          // refused capture: the window listeners still see the drag
        }
        document.body.classList.add('path-dragging');
      }
      if (started) setGhost({ name, x: ev.clientX + GHOST_OFFSET.x, y: ev.clientY + GHOST_OFFSET.y });
    };
    const end = (ev: PointerEvent) => {
      if (ev.pointerId !== id) return;
      cleanup();
      if (!started) return;
      dragEndedAt.current = Date.now();
      if (ev.type !== 'pointerup') return;
      const pane = document.elementFromPoint(ev.clientX, ev.clientY)?.closest<HTMLElement>('[data-session-id]');
      const sessionId = pane?.dataset.sessionId;
      if (sessionId) typePath(sessionId, path);
    };
    const cleanup = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', end);
      window.removeEventListener('pointercancel', end);
      document.body.classList.remove('path-dragging');
      setGhost(null);
      stop.current = null;
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', end);
    window.addEventListener('pointercancel', end);
    stop.current = cleanup;
  };

  const consumeClick = () => {
    const swallowed = Date.now() - dragEndedAt.current < CLICK_AFTER_DRAG_MS;
    dragEndedAt.current = 0;
    return swallowed;
  };
  return { ghost, consumeClick, start };
}
