import type { TerminalServices } from '../terminal';
import { runShortcut, terminalShortcut } from '../keybinds';

/** The application's key bindings, which the terminal panes consult before the view. */
export const appKeyAction: TerminalServices['appKeyAction'] = (ev) => {
  const action = terminalShortcut(ev);
  return action ? () => runShortcut(action) : null;
};
