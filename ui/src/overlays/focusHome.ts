import { useStore } from '../store';

/**
 * Where typing belongs when nothing else asked for it: the key input of the active tab's active
 * pane. Null where the page shows no terminal (no tab yet, or a window without panes).
 */
export function activeTerminalInput(): HTMLElement | null {
  const s = useStore.getState();
  const paneId = s.tabs.find((t) => t.id === s.activeTabId)?.activePaneId;
  if (paneId === undefined) return null;
  for (const box of document.querySelectorAll<HTMLElement>('.pane-box')) {
    if (box.dataset.paneId === paneId) return box.querySelector<HTMLElement>('.xterm-helper-textarea');
  }
  return null;
}

/** Gives the keyboard to the active terminal; false when there is none that can take it. */
export function focusActiveTerminal(): boolean {
  const input = activeTerminalInput();
  input?.focus();
  return input !== null && document.activeElement === input;
}
