export { App } from './App';
export { configureApp, type AppServices } from './services';
export { connectAppKeys } from './connectKeys';
export { appShortcut, DEFAULT_KEYBINDS, keyCombo, runShortcut, tabNumberKey, terminalShortcut } from './keybinds';
export { windowOp } from './windowOps';
