import { configureTerminal } from '../terminal';
import { runShortcut, terminalShortcut } from '../keybinds';

/** Hands the terminal panes the application's key bindings, which they consult before the view. */
export function connectAppKeys(): void {
  configureTerminal({
    appKeyAction: (ev) => {
      const action = terminalShortcut(ev);
      return action ? () => runShortcut(action) : null;
    },
  });
}
