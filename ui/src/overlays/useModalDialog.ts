import { useLayoutEffect, type RefObject } from 'react';
import { focusableIn } from './dismiss';
import { useDismiss } from './useDismiss';

/**
 * A dialog over the page: Escape closes it, Tab stays inside, and the keyboard goes into it as it
 * opens (to the element marked autoFocus, else its first focusable one) and back to where it was
 * when it closes. Typing must never reach a terminal hidden behind a dialog.
 */
export function useModalDialog(onClose: () => void, containerRef: RefObject<HTMLElement | null>): void {
  useDismiss(true, onClose, containerRef);
  // Before the browser handles another key, as the dialog's own entry on the stack (see useDismiss).
  useLayoutEffect(() => {
    const box = containerRef.current;
    if (!box || box.contains(document.activeElement)) return;
    focusableIn(box)[0]?.focus();
  }, [containerRef]);
}
