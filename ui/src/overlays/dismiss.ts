// What Escape closes and where Tab may go: one stack for the whole page, the last entry on top.
import { activeTerminalInput } from './focusHome';

export interface DismissEntry {
  close: () => void;
  container: () => HTMLElement | null | undefined;
  nonModal: boolean;
}

/**
 * Where the focus was when a layer opened: that element first, then where the layers it sat in
 * came from. A dialog opened from a menu item outlives the menu, and its item with it; when the
 * dialog closes, the focus goes back to what had it before the menu opened.
 */
export type FocusOrigin = readonly Element[];

interface StackEntry extends DismissEntry {
  origin: FocusOrigin;
}

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

const stack: StackEntry[] = [];
let listening = false;
/** Focus returns waiting for the event that closed their layer to be over. */
const pendingReturns = new Set<() => void>();

/** Focusable elements of a container in document order, hidden ones skipped. */
export function focusableIn(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(isRendered);
}

function isRendered(el: HTMLElement): boolean {
  // Hidden elements (display: none, or inside such) have no layout; where the engine cannot
  // tell (no layout at all), every element counts as rendered.
  return typeof el.checkVisibility === 'function' ? el.checkVisibility() : true;
}

function onKeyDown(e: KeyboardEvent): void {
  // A key can come before the timer of a return: the engine runs input ahead of timers, and the
  // keys typed right after a dialog closed would otherwise reach nothing. By now the focus has
  // settled wherever the closing event put it.
  for (const giveBack of [...pendingReturns]) giveBack();
  const top = stack[stack.length - 1];
  if (!top) return;
  if (e.key === 'Escape') {
    // An input method uses Escape to cancel its composition; it must not close the dialog.
    if (e.isComposing || e.keyCode === 229) return;
    if (top.nonModal) {
      const target = e.target;
      const box = top.container();
      const inside =
        !(target instanceof Element) || target === document.body || (box !== null && box !== undefined && box.contains(target));
      if (!inside) return;
    }
    e.preventDefault();
    e.stopImmediatePropagation();
    top.close();
    return;
  }
  if (e.key === 'Tab') {
    if (top.nonModal) return;
    const box = top.container();
    if (!box) return;
    const items = focusableIn(box);
    if (items.length === 0) return;
    const first = items[0];
    const last = items[items.length - 1];
    const active = document.activeElement;
    if (!(active instanceof HTMLElement) || !box.contains(active)) {
      e.preventDefault();
      (e.shiftKey ? last : first).focus();
    } else if (!e.shiftKey && active === last) {
      e.preventDefault();
      first.focus();
    } else if (e.shiftKey && active === first) {
      e.preventDefault();
      last.focus();
    }
  }
}

/** The focus as it is now, for a layer about to open. */
export function focusOrigin(): FocusOrigin {
  const active = document.activeElement;
  if (active === null || active === document.body) return [];
  for (let i = stack.length - 1; i >= 0; i--) {
    const box = stack[i].container();
    if (box?.contains(active)) return [active, ...stack[i].origin];
  }
  return [active];
}

/** Fields that take typing, as against buttons and the like that only the pointer pressed. */
const TYPING_FIELD =
  'textarea, select, [contenteditable]:not([contenteditable="false"]), input:not([type="button"]):not([type="submit"]):not([type="reset"]):not([type="checkbox"]):not([type="radio"]):not([type="range"]):not([type="color"]):not([type="file"]):not([type="image"])';

function insideLayer(el: Element): boolean {
  return stack.some((entry) => entry.container()?.contains(el) === true);
}

/** Whether the keyboard may go back to `el`: a field that takes typing, or anything in a layer still on screen. */
function holdsKeys(el: Element): boolean {
  return el.matches(TYPING_FIELD) || insideLayer(el);
}

/** Whether a modal layer is on screen, over everything a view behind it would focus. */
export function modalLayerOpen(): boolean {
  return stack.some((entry) => !entry.nonModal);
}

/**
 * When a layer has gone, the focus goes back to where it came from: to the first element there
 * that takes keys and can still take them, else to the active terminal. A button outside every
 * layer, such as the one whose press opened this layer, is not where typing belongs, so it is
 * left for the terminal and taken only where the page shows none. Focus that has moved on, such
 * as into the next dialog or into a field the user clicked, is left alone.
 */
function giveFocusBack(origin: FocusOrigin): void {
  const now = document.activeElement;
  const idle = now === null || now === document.body || (origin.includes(now) && !holdsKeys(now));
  if (!idle) return;
  const home = modalLayerOpen() ? null : activeTerminalInput();
  const candidates = [...origin.filter(holdsKeys), ...(home ? [home] : []), ...origin];
  for (const el of candidates) {
    if (!(el instanceof HTMLElement) || !el.isConnected) continue;
    el.focus();
    if (document.activeElement === el) return;
  }
}

function addEntry(entry: StackEntry): () => void {
  if (!listening) {
    // Capture phase: runs before any element's own key handlers, and is never removed.
    window.addEventListener('keydown', onKeyDown, true);
    listening = true;
  }
  stack.push(entry);
  let removed = false;
  return () => {
    if (removed) return;
    removed = true;
    const i = stack.indexOf(entry);
    if (i >= 0) stack.splice(i, 1);
    // Once the current event is over: a layer that closes as its field loses the focus (to a click
    // elsewhere) sees the focus on the body only in passing, and taking it back then would undo
    // the user's own move.
    const giveBack = () => {
      clearTimeout(timer);
      pendingReturns.delete(giveBack);
      giveFocusBack(entry.origin);
    };
    const timer = setTimeout(giveBack, 0);
    pendingReturns.add(giveBack);
  };
}

/**
 * Adds a modal entry; the returned function removes it wherever it is in the stack and gives the
 * focus back. `origin` is where the focus was when the layer opened; by default, where it is now.
 */
export function pushDismiss(
  close: () => void,
  container: () => HTMLElement | null | undefined,
  origin: FocusOrigin = focusOrigin(),
): () => void {
  return addEntry({ close, container, nonModal: false, origin });
}

export function pushNonModalDismiss(
  close: () => void,
  container: () => HTMLElement | null | undefined,
  origin: FocusOrigin = focusOrigin(),
): () => void {
  return addEntry({ close, container, nonModal: true, origin });
}
