import { useLayoutEffect, type RefObject } from 'react';

/**
 * Keeps the end of a long path in sight in its field while nobody edits it: the current folder's
 * name tells where the view is, so a path too long for the field loses its start, as in the status
 * bar. Left alone, a field shows the start of its text.
 */
export function usePathEnd(ref: RefObject<HTMLInputElement | null>, value: string): void {
  useLayoutEffect(() => {
    const input = ref.current;
    if (!input) return;
    const toEnd = () => {
      if (document.activeElement !== input) input.scrollLeft = input.scrollWidth;
    };
    toEnd();
    // A field laid out later (a hidden panel shown) or resized has its scroll reset or stale.
    const sizes = new ResizeObserver(toEnd);
    sizes.observe(input);
    input.addEventListener('blur', toEnd);
    return () => {
      sizes.disconnect();
      input.removeEventListener('blur', toEnd);
    };
  }, [ref, value]);
}
