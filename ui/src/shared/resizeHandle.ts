import type { PointerEvent as ReactPointerEvent } from 'react';

/**
 * A pointer-down handler that reports the pointer's x in the window until release, then calls
 * `onEnd` (where a size is saved once, not on every move); limits are the caller's.
 */
export function resizeHandle(onMove: (x: number) => void, onEnd?: () => void) {
  return (e: ReactPointerEvent<HTMLElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    const handle = e.currentTarget;
    const id = e.pointerId;
    try {
      handle.setPointerCapture(id);
    } catch {
      // refused capture: the window listeners still see the drag
    }
    const move = (ev: PointerEvent) => {
      if (ev.pointerId === id) onMove(ev.clientX);
    };
    const end = (ev: PointerEvent) => {
      if (ev.pointerId !== id) return;
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', end);
      window.removeEventListener('pointercancel', end);
      try {
        handle.releasePointerCapture(id);
      } catch {
        // already released
      }
      onEnd?.();
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', end);
    window.addEventListener('pointercancel', end);
  };
}
