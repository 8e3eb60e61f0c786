/** The view's input-method handling, as far as the pane adjusts it. */
export interface CompositionHelper {
  isComposing: boolean;
  updateCompositionElements(dontRecurse?: boolean): void;
  keydown(ev: KeyboardEvent): boolean;
  compositionstart(): void;
  compositionend(): void;
}

const UPDATE_THROTTLE_MS = 50;
const END_GUARD_MS = 100;

function looksLikeHelper(h: unknown): h is CompositionHelper {
  if (typeof h !== 'object' || h === null) return false;
  const o = h as Record<string, unknown>;
  return (
    typeof o.updateCompositionElements === 'function' &&
    typeof o.keydown === 'function' &&
    typeof o.compositionstart === 'function' &&
    typeof o.compositionend === 'function' &&
    typeof o.isComposing === 'boolean'
  );
}

/**
 * Keeps the candidate window in place while composing (position updates at most every 50 ms
 * after the first), and drops the stray composition-end some input methods send right after
 * a key-down that already ended the composition. Does nothing when the view offers no such handling.
 */
export function patchCompositionHelper(helper: unknown): boolean {
  if (!looksLikeHelper(helper)) return false;
  const update = helper.updateCompositionElements.bind(helper);
  const keydown = helper.keydown.bind(helper);
  const start = helper.compositionstart.bind(helper);
  const end = helper.compositionend.bind(helper);
  let firstUpdateDone = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let guard: ReturnType<typeof setTimeout> | null = null;
  const clearGuard = () => {
    if (guard !== null) clearTimeout(guard);
    guard = null;
  };

  helper.updateCompositionElements = (dontRecurse?: boolean) => {
    if (!helper.isComposing) return update(dontRecurse);
    if (!firstUpdateDone) {
      firstUpdateDone = true;
      return update(dontRecurse);
    }
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      if (helper.isComposing) update(dontRecurse);
    }, UPDATE_THROTTLE_MS);
  };
  helper.keydown = (ev: KeyboardEvent) => {
    const before = helper.isComposing;
    const handled = keydown(ev);
    if (before && !helper.isComposing && handled) {
      clearGuard();
      guard = setTimeout(() => (guard = null), END_GUARD_MS);
    }
    return handled;
  };
  helper.compositionend = () => {
    if (guard !== null) {
      clearGuard();
      return;
    }
    end();
  };
  helper.compositionstart = () => {
    firstUpdateDone = false;
    clearGuard();
    if (timer !== null) clearTimeout(timer);
    timer = null;
    start();
  };
  return true;
}
