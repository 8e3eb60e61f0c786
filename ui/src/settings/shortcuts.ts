// The shortcut editor's rows, how combos are shown, and what one key press during capture does.
import { DEFAULT_KEYBINDS, keyCombo, type KeyLike } from '../keybinds';
import type { MessageKey } from '../i18n';

type ActionId = keyof typeof DEFAULT_KEYBINDS;

export const SHORTCUT_ROWS: readonly { action: ActionId; labelKey: MessageKey }[] = [
  { action: 'togglePalette', labelKey: 'sc.palette' },
  { action: 'openSettings', labelKey: 'sc.settings' },
  { action: 'newLocal', labelKey: 'sc.newLocal' },
  { action: 'closeTab', labelKey: 'sc.closeTab' },
  { action: 'nextTab', labelKey: 'sc.nextTab' },
  { action: 'prevTab', labelKey: 'sc.prevTab' },
  { action: 'toggleSidebar', labelKey: 'sc.sidebar' },
  { action: 'splitRight', labelKey: 'sc.splitRight' },
  { action: 'splitDown', labelKey: 'sc.splitDown' },
  { action: 'gotoWaiting', labelKey: 'sc.gotoWaiting' },
];

export const FIXED_SHORTCUTS: readonly { combo: string; labelKey: MessageKey }[] = [
  { combo: 'Ctrl+1…9', labelKey: 'sc.gotoTab' },
  { combo: 'Ctrl+F', labelKey: 'sc.find' },
  { combo: 'Ctrl+Shift+C / V', labelKey: 'sc.copyPaste' },
  { combo: 'Ctrl+= / - / 0', labelKey: 'sc.zoom' },
  { combo: 'Ctrl+Shift+↑ / ↓', labelKey: 'sc.promptJump' },
  { combo: 'Ctrl+Shift+O', labelKey: 'sc.copyLastOutput' },
  { combo: 'Ctrl+Shift+Enter', labelKey: 'sc.zoomPane' },
  { combo: 'Ctrl+Shift+B / K / T / W', labelKey: 'sc.termAliases' },
];

const PART_NAMES: Record<string, string> = {
  ctrl: 'Ctrl',
  alt: 'Alt',
  shift: 'Shift',
  pagedown: 'PgDn',
  pageup: 'PgUp',
  tab: 'Tab',
  space: 'Space',
};

/** "ctrl+shift+p" → "Ctrl+Shift+P"; "ctrl+," → "Ctrl+,". */
export function displayCombo(combo: string): string {
  // A trailing "+" is the plus key itself, not a separator.
  const parts = combo.endsWith('++') ? [...combo.slice(0, -2).split('+'), '+'] : combo.split('+');
  return parts.map((p) => PART_NAMES[p] ?? (p.length === 1 ? p.toUpperCase() : p)).join('+');
}

/** The combo an action answers to: its own, its default when absent, none when unbound. */
export function effectiveCombo(keybinds: Record<string, string>, action: ActionId): string | null {
  const own = keybinds[action];
  if (own === undefined) return DEFAULT_KEYBINDS[action];
  return own === '' ? null : own;
}

export type CaptureStep =
  | { kind: 'ignore' }
  | { kind: 'cancel' }
  | { kind: 'reserved' }
  | { kind: 'store'; keybinds: Record<string, string>; combo: string; moved: boolean };

export function captureKey(action: ActionId, ev: KeyLike, keybinds: Record<string, string>): CaptureStep {
  if (ev.key === 'Escape') return { kind: 'cancel' };
  const combo = keyCombo(ev);
  if (combo === null || !(ev.ctrlKey || ev.metaKey || ev.altKey)) return { kind: 'ignore' };
  if (!ev.shiftKey && !ev.altKey && /^ctrl\+[1-9]$/.test(combo)) return { kind: 'reserved' };
  const next = { ...keybinds };
  let moved = false;
  for (const other of Object.keys(DEFAULT_KEYBINDS) as ActionId[]) {
    if (other === action || effectiveCombo(keybinds, other) !== combo) continue;
    next[other] = '';
    moved = true;
  }
  next[action] = combo;
  return { kind: 'store', keybinds: next, combo, moved };
}
