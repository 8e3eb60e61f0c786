import { useStore } from '../store';
import { closePaneChecked } from '../tabs';

export interface KeyLike {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

/** The application's bindable actions with their default combos, in the order they are matched. */
export const DEFAULT_KEYBINDS = {
  toggleSidebar: 'ctrl+b',
  togglePalette: 'ctrl+k',
  openSettings: 'ctrl+,',
  newLocal: 'ctrl+t',
  closeTab: 'ctrl+w',
  nextTab: 'ctrl+tab',
  prevTab: 'ctrl+shift+tab',
  splitRight: 'ctrl+shift+\\',
  splitDown: 'ctrl+shift+d',
  gotoWaiting: 'ctrl+shift+a',
} as const;

export type ActionId = keyof typeof DEFAULT_KEYBINDS;
const ACTION_IDS = Object.keys(DEFAULT_KEYBINDS) as ActionId[];

/** Inside a terminal these reach the program unless the user bound them on purpose. */
export const TERMINAL_OWN_COMBOS: readonly string[] = ['ctrl+b', 'ctrl+k', 'ctrl+w', 'ctrl+t'];

/** Inside a terminal the shifted combos stand in for the ones the program keeps. */
export const TERMINAL_ALIASES: Readonly<Record<string, ActionId>> = {
  'ctrl+shift+b': 'toggleSidebar',
  'ctrl+shift+k': 'togglePalette',
  'ctrl+shift+t': 'newLocal',
  'ctrl+shift+w': 'closeTab',
};

const MODIFIER_KEYS = new Set(['Control', 'Shift', 'Alt', 'Meta', 'AltGraph', 'OS']);

export function keyCombo(ev: KeyLike): string | null {
  if (MODIFIER_KEYS.has(ev.key) || ev.key === '') return null;
  const parts: string[] = [];
  if (ev.ctrlKey || ev.metaKey) parts.push('ctrl');
  if (ev.altKey) parts.push('alt');
  if (ev.shiftKey) parts.push('shift');
  const key = ev.key === ' ' ? 'space' : ev.key === '|' ? '\\' : ev.key.toLowerCase();
  parts.push(key);
  return parts.join('+');
}

type Keybinds = Record<string, string> | undefined;

const currentKeybinds = (): Keybinds => useStore.getState().settings?.keybinds;

export function appShortcut(ev: KeyLike, keybinds: Keybinds = currentKeybinds()): ActionId | null {
  const c = keyCombo(ev);
  if (c === null) return null;
  const map = keybinds ?? {};
  const bound = ACTION_IDS.find((a) => map[a] === c);
  if (bound) return bound;
  const byDefault = ACTION_IDS.find((a) => map[a] === undefined && DEFAULT_KEYBINDS[a] === c);
  if (byDefault) return byDefault;
  if ((ev.ctrlKey || ev.metaKey) && !ev.altKey) {
    if (ev.key === 'PageDown') return 'nextTab';
    if (ev.key === 'PageUp') return 'prevTab';
  }
  return null;
}

/** What a key pressed inside a terminal runs; an id that is not an action runs nothing. */
export function terminalShortcut(ev: KeyLike, keybinds: Keybinds = currentKeybinds()): string | null {
  const c = keyCombo(ev);
  if (c === null) return null;
  const map = keybinds ?? {};
  const bound = Object.keys(map).find((k) => map[k] === c);
  if (bound !== undefined) return bound;
  const alias = TERMINAL_ALIASES[c];
  if (alias) return alias;
  const a = appShortcut(ev, keybinds);
  if (a && TERMINAL_OWN_COMBOS.includes(c) && map[a] !== c) return null;
  return a;
}

export function tabNumberKey(ev: KeyLike): number | null {
  if (!(ev.ctrlKey || ev.metaKey) || ev.shiftKey || ev.altKey) return null;
  const byCode = ev.code ? /^Digit([1-9])$/.exec(ev.code) : null;
  if (byCode) return Number(byCode[1]);
  return /^[1-9]$/.test(ev.key) ? Number(ev.key) : null;
}

export function runShortcut(actionId: string): void {
  const s = useStore.getState();
  switch (actionId as ActionId) {
    case 'toggleSidebar':
      return s.toggleSidebar();
    case 'togglePalette':
      return s.togglePalette();
    case 'openSettings':
      return s.toggleSettings(true);
    case 'newLocal':
      s.openShellTab();
      return;
    case 'closeTab':
      void closePaneChecked();
      return;
    case 'nextTab':
      return s.nextTab();
    case 'prevTab':
      return s.prevTab();
    case 'splitRight':
      return s.splitActive('row');
    case 'splitDown':
      return s.splitActive('col');
    case 'gotoWaiting':
      return s.gotoWaitingPane();
  }
}
