// What Escape closes and where Tab may go: one stack for the whole page, the last entry on top.

export interface DismissEntry {
  close: () => void;
  container: () => HTMLElement | null | undefined;
  nonModal: boolean;
}

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

const stack: DismissEntry[] = [];
let listening = false;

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

function addEntry(entry: DismissEntry): () => void {
  if (!listening) {
    // Capture phase: runs before any element's own key handlers, and is never removed.
    window.addEventListener('keydown', onKeyDown, true);
    listening = true;
  }
  stack.push(entry);
  return () => {
    const i = stack.indexOf(entry);
    if (i >= 0) stack.splice(i, 1);
  };
}

/** Adds a modal entry; the returned function removes it wherever it is in the stack. */
export function pushDismiss(close: () => void, container: () => HTMLElement | null | undefined): () => void {
  return addEntry({ close, container, nonModal: false });
}

export function pushNonModalDismiss(close: () => void, container: () => HTMLElement | null | undefined): () => void {
  return addEntry({ close, container, nonModal: true });
}
