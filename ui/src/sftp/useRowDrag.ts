// Rows dragged from one pane onto the other: a press on a row becomes a drag once the pointer has
// moved 6 px, and letting go over the other pane sends what was dragged there.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import type { Side } from './sides';

export const DRAG_START_PX = 6;

export interface RowDrag {
  from: Side;
  paths: string[];
  x: number;
  y: number;
  /** The pane under the pointer, if any. */
  over: Side | null;
}

function paneAt(x: number, y: number): Side | null {
  const pane = document.elementFromPoint(x, y)?.closest('.sftp-pane');
  if (!pane) return null;
  return pane.classList.contains('local') ? 'local' : pane.classList.contains('remote') ? 'remote' : null;
}

/** `dragged` gives the paths a drag from that row carries: the selection it belongs to, else the row alone. */
export function useRowDrag(dragged: (side: Side, path: string) => string[], drop: (from: Side, paths: string[]) => void) {
  const [drag, setDrag] = useState<RowDrag | null>(null);
  const press = useRef<{ side: Side; path: string; x: number; y: number } | null>(null);
  const current = useRef<RowDrag | null>(null);
  // The click that ends a drag must not change the selection.
  const endedDrag = useRef(false);
  const latest = useRef({ dragged, drop });
  latest.current = { dragged, drop };

  useEffect(() => {
    const move = (e: PointerEvent) => {
      const p = press.current;
      if (!p) return;
      if (!current.current) {
        if (Math.hypot(e.clientX - p.x, e.clientY - p.y) < DRAG_START_PX) return;
        document.body.classList.add('sftp-dragging');
      }
      const paths = current.current?.paths ?? latest.current.dragged(p.side, p.path);
      current.current = { from: p.side, paths, x: e.clientX, y: e.clientY, over: paneAt(e.clientX, e.clientY) };
      setDrag(current.current);
    };
    const up = (e: PointerEvent) => {
      const d = current.current;
      press.current = null;
      current.current = null;
      if (!d) return;
      document.body.classList.remove('sftp-dragging');
      setDrag(null);
      endedDrag.current = true;
      // The click that follows this release, if any, comes in the same task; after it nothing is ignored.
      setTimeout(() => (endedDrag.current = false), 0);
      const target = paneAt(e.clientX, e.clientY);
      if (target !== null && target !== d.from) latest.current.drop(d.from, d.paths);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('pointercancel', up);
    return () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('pointercancel', up);
      document.body.classList.remove('sftp-dragging');
    };
  }, []);

  const pressRow = (side: Side, path: string) => (e: ReactPointerEvent<HTMLElement>) => {
    if (e.button !== 0) return;
    const target = e.target as HTMLElement;
    if (target.closest('button, input, select, textarea')) return;
    press.current = { side, path, x: e.clientX, y: e.clientY };
  };

  return { drag, pressRow, endsDrag: () => endedDrag.current };
}
