import { useEffect, useRef, type RefObject } from 'react';
import { useDismiss } from './useDismiss';

/**
 * A context menu is modal: while open it is the top of the dismiss stack, so Escape closes it and
 * reaches no terminal behind it. A press anywhere outside it, with any button, closes it too, so
 * the right-click that opens another menu first closes this one: one menu is open at a time.
 */
export function useMenuDismiss(open: boolean, onClose: () => void, menuRef: RefObject<HTMLElement | null>): void {
  useDismiss(open, onClose, menuRef);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  useEffect(() => {
    if (!open) return;
    const press = (e: MouseEvent) => {
      if (e.target instanceof Node && menuRef.current?.contains(e.target)) return;
      closeRef.current();
    };
    const blur = () => closeRef.current();
    // Capture phase: a pane stops its own right-button presses before they bubble.
    window.addEventListener('mousedown', press, true);
    window.addEventListener('blur', blur);
    return () => {
      window.removeEventListener('mousedown', press, true);
      window.removeEventListener('blur', blur);
    };
  }, [open, menuRef]);
}
