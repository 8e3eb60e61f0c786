export { appShortcut, DEFAULT_KEYBINDS, keyCombo, runShortcut, tabNumberKey, terminalShortcut, type KeyLike } from './keybinds';
