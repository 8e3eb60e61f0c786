import { useEffect, useLayoutEffect, useRef, type KeyboardEvent, type RefObject } from 'react';
import { focusableIn } from '../overlays';

/**
 * A prompt takes the focus itself, not one of its buttons: it shows up on its own while the user
 * types in a pane, and no key meant for the shell may answer it. Answering takes a click, or Tab
 * to a button first. Returns the card's key handler.
 */
export function useAskFocus(card: RefObject<HTMLElement | null>): (e: KeyboardEvent) => void {
  useEffect(() => card.current?.focus(), [card]);
  return (e) => {
    // From the card itself Shift+Tab would leave the prompt: it goes round to the last button.
    if (e.key !== 'Tab' || !e.shiftKey || e.target !== card.current) return;
    const items = focusableIn(card.current);
    const last = items[items.length - 1];
    if (!last) return;
    e.preventDefault();
    last.focus();
  };
}

/** While prompts show one after another, keeps where the focus was before the first, and gives it back after the last. */
export function useFocusReturn(open: boolean): void {
  const before = useRef<Element | null>(null);
  // A layout effect: it runs before the prompt's own effect moves the focus into it.
  useLayoutEffect(() => {
    if (!open) return;
    before.current = document.activeElement;
    return () => {
      const el = before.current;
      before.current = null;
      if (el instanceof HTMLElement && el.isConnected) el.focus();
    };
  }, [open]);
}
