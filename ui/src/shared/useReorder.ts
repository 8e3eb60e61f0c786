import { useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { CLICK_SWALLOW_MS, movedFarEnough, pastMiddle, type Axis } from './reorder';

export interface ReorderOptions {
  axis: Axis;
  onMove: (dragId: string, targetId: string, after: boolean) => void;
  onCommit: (dragId: string, dropZone: string | null) => void;
  onTap?: (id: string) => void;
  canMove?: (dragId: string, targetId: string) => boolean;
  enabled?: (id: string) => boolean;
}

function swallowNextClick(): void {
  const swallow = (e: MouseEvent) => {
    e.stopPropagation();
    e.preventDefault();
    done();
  };
  const timer = setTimeout(() => done(), CLICK_SWALLOW_MS);
  const done = () => {
    clearTimeout(timer);
    window.removeEventListener('click', swallow, true);
  };
  window.addEventListener('click', swallow, true);
}

/** Drag-to-reorder for a list whose items carry `data-reorder-id`. */
export function useReorder(options: ReorderOptions) {
  const [dragId, setDragId] = useState<string | null>(null);
  const [dropZone, setDropZone] = useState<string | null>(null);
  // Read anew on every move so the caller's current state applies during a drag.
  const opts = useRef(options);
  opts.current = options;

  const startProps = (id: string) => ({
    'data-reorder-id': id,
    onPointerDown: (e: ReactPointerEvent<HTMLElement>) => {
      if (e.button !== 0) return;
      const enabled = opts.current.enabled ? opts.current.enabled(id) : true;
      const el = e.currentTarget;
      const pid = e.pointerId;
      try {
        el.setPointerCapture(pid);
      } catch {
        // refused capture: the window listeners still see the drag
      }
      const start = { x: e.clientX, y: e.clientY };
      let dragging = false;
      let zone: string | null = null;

      const move = (ev: PointerEvent) => {
        if (ev.pointerId !== pid || !enabled) return;
        if (!dragging) {
          if (!movedFarEnough(start, { x: ev.clientX, y: ev.clientY })) return;
          dragging = true;
          setDragId(id);
          document.body.classList.add('reordering');
        }
        const under = document.elementFromPoint(ev.clientX, ev.clientY);
        zone = under?.closest<HTMLElement>('[data-drop-zone]')?.dataset.dropZone ?? null;
        setDropZone(zone);
        const target = under?.closest<HTMLElement>('[data-reorder-id]');
        const targetId = target?.dataset.reorderId;
        if (!target || !targetId || targetId === id) return;
        const o = opts.current;
        if (o.canMove && !o.canMove(id, targetId)) return;
        o.onMove(id, targetId, pastMiddle(o.axis, target.getBoundingClientRect(), { x: ev.clientX, y: ev.clientY }));
      };
      const end = (ev: PointerEvent) => {
        if (ev.pointerId !== pid) return;
        window.removeEventListener('pointermove', move);
        window.removeEventListener('pointerup', end);
        window.removeEventListener('pointercancel', end);
        document.body.classList.remove('reordering');
        if (ev.type === 'pointerup') {
          if (dragging) {
            swallowNextClick();
            opts.current.onCommit(id, zone);
          } else {
            opts.current.onTap?.(id);
          }
        }
        setDragId(null);
        setDropZone(null);
      };
      window.addEventListener('pointermove', move);
      window.addEventListener('pointerup', end);
      window.addEventListener('pointercancel', end);
    },
  });

  return { dragId, dropZone, startProps };
}
