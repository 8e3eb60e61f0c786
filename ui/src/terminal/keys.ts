import type { FontStep } from './fontSize';

export interface KeyInput {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

export type PaneKeyAction =
  | { kind: 'openCopyMode' }
  | { kind: 'promptJump'; direction: -1 | 1 }
  | { kind: 'zoom' }
  | { kind: 'copyLastOutput' }
  | { kind: 'gotoTab'; n: number }
  | { kind: 'app' }
  | { kind: 'copy' }
  | { kind: 'paste' }
  | { kind: 'search' }
  | { kind: 'font'; step: FontStep };

/** True for key-downs that belong to an input-method composition and must reach the view untouched. */
export function isCompositionKey(ev: { isComposing?: boolean; keyCode?: number }): boolean {
  return ev.isComposing === true || ev.keyCode === 229;
}

/**
 * What the pane does with a key-down before the view sees it, in the pane's order of
 * precedence; null leaves the key to the view. `boundToApp` says whether the application's
 * key bindings claim the combination.
 */
export function paneKeyAction(ev: KeyInput, boundToApp: (ev: KeyInput) => boolean): PaneKeyAction | null {
  const ctrl = ev.ctrlKey || ev.metaKey;
  const lower = ev.key.length === 1 ? ev.key.toLowerCase() : ev.key;
  if (ctrl && ev.shiftKey) {
    if (lower === 'u') return { kind: 'openCopyMode' };
    if (ev.key === 'ArrowUp') return { kind: 'promptJump', direction: -1 };
    if (ev.key === 'ArrowDown') return { kind: 'promptJump', direction: 1 };
    if (ev.key === 'Enter') return { kind: 'zoom' };
    if (lower === 'o') return { kind: 'copyLastOutput' };
  }
  if (ctrl && !ev.shiftKey && !ev.altKey && /^[1-9]$/.test(ev.key)) return { kind: 'gotoTab', n: Number(ev.key) };
  if (boundToApp(ev)) return { kind: 'app' };
  if (ctrl && ev.shiftKey && lower === 'c') return { kind: 'copy' };
  if (ctrl && ev.shiftKey && lower === 'v') return { kind: 'paste' };
  if (ctrl && !ev.shiftKey && lower === 'f') return { kind: 'search' };
  if (ctrl && (ev.key === '=' || ev.key === '+')) return { kind: 'font', step: 'bigger' };
  if (ctrl && ev.key === '-') return { kind: 'font', step: 'smaller' };
  if (ctrl && ev.key === '0') return { kind: 'font', step: 'reset' };
  return null;
}

/** Data the view produced that counts as the user's own typing (not a query answer or report). */
export function isUserInput(data: string): boolean {
  return data === '\x1b' || data.startsWith('\x1b[200~') || !data.startsWith('\x1b');
}
