import { plugin, listen, type Json, type PluginArgs } from '../bridge';

// The window operations of the host. Every failure is ignored: a window that cannot be
// shown, titled or moved must never stop the page.
export function windowOp(command: string, args: PluginArgs = {}): Promise<Json | null> {
  return plugin(`plugin:window|${command}`, args).catch(() => null);
}

export const showWindow = () => windowOp('show');
export const hideWindow = () => windowOp('hide');
export const focusWindow = () => windowOp('set_focus');
export const destroyWindow = () => windowOp('destroy');
export const closeWindow = () => windowOp('close');
export const startDragging = () => windowOp('start_dragging');

export async function showMainWindow(): Promise<void> {
  await windowOp('unminimize');
  await showWindow();
  await focusWindow();
}

/** The host's request to close the main window; the page decides what closing means. */
export const CLOSE_REQUESTED_EVENT = 'window-close-requested';
/** Files dragged over or dropped on the window: {type: "enter" | "over" | "leave" | "drop", paths?}. */
export const DRAG_DROP_EVENT = 'window-drag-drop';

export function onWindowEvent(event: string, handler: (payload: Json) => void): () => void {
  return listen(event, handler);
}

let closeHandler: (() => void) | null = null;

/** The main window's close rules, set while the window's content lives. */
export function setCloseHandler(handler: (() => void) | null): void {
  closeHandler = handler;
}

/** The close control: the same rules as the window manager's close button. */
export function requestWindowClose(): void {
  if (closeHandler) closeHandler();
  else void closeWindow();
}
