import { useLayoutEffect, useRef, type RefObject } from 'react';

const SLIDE_MS = 160;

function offsetWithin(el: HTMLElement, container: HTMLElement): { x: number; y: number } {
  let x = 0;
  let y = 0;
  let node: HTMLElement | null = el;
  while (node && node !== container) {
    x += node.offsetLeft;
    y += node.offsetTop;
    node = node.offsetParent as HTMLElement | null;
  }
  return { x, y };
}

/** Slides the container's rows into their new places after each reorder. */
export function useReorderAnimation(container: RefObject<HTMLElement | null>): void {
  const positions = useRef(new Map<string, { x: number; y: number }>());
  const running = useRef(new Map<string, Animation>());
  useLayoutEffect(() => {
    const box = container.current;
    if (!box || typeof Element.prototype.animate !== 'function') return;
    const seen = new Map<string, { x: number; y: number }>();
    for (const el of box.querySelectorAll<HTMLElement>('[data-reorder-id]')) {
      const id = el.dataset.reorderId as string;
      const now = offsetWithin(el, box);
      seen.set(id, now);
      const before = positions.current.get(id);
      if (!before) continue;
      const dx = before.x - now.x;
      const dy = before.y - now.y;
      if (Math.abs(dx) < 1 && Math.abs(dy) < 1) continue;
      const old = running.current.get(id);
      if (old) {
        old.onfinish = null;
        old.oncancel = null;
        old.cancel();
      }
      el.style.pointerEvents = 'none';
      const anim = el.animate([{ transform: `translate(${dx}px, ${dy}px)` }, { transform: 'none' }], {
        duration: SLIDE_MS,
        easing: 'ease',
      });
      const restore = () => {
        el.style.pointerEvents = '';
        running.current.delete(id);
      };
      anim.onfinish = restore;
      anim.oncancel = restore;
      running.current.set(id, anim);
    }
    positions.current = seen;
  });
}
