import { useLayoutEffect, type KeyboardEvent, type RefObject } from 'react';
import { focusableIn } from './dismiss';

/** Up and Down walk a menu's controls, wrapping at either end. */
export function walkMenu(e: KeyboardEvent<HTMLElement>): void {
  if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
  e.preventDefault();
  const items = focusableIn(e.currentTarget);
  if (items.length === 0) return;
  const at = items.indexOf(document.activeElement as HTMLElement);
  const step = e.key === 'ArrowDown' ? 1 : -1;
  items[(at + step + items.length) % items.length].focus();
}

/**
 * The keyboard moves into a menu as it opens, onto its first item that can run, so that the arrows
 * (with `walkMenu` on the menu), Enter and Escape work it without the pointer. In the same step
 * that puts the menu on screen, so that a key pressed at once already reaches it.
 */
export function useMenuKeys(open: boolean, menuRef: RefObject<HTMLElement | null>, page = ''): void {
  // A menu that turns to another page of items has removed the focused one with the last page.
  useLayoutEffect(() => {
    if (!open || !menuRef.current) return;
    focusableIn(menuRef.current)[0]?.focus();
  }, [open, menuRef, page]);
}
