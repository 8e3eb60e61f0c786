import type { IDisposable } from '@xterm/xterm';
import { pasteEventIntoPane } from './pasteActions';
import type { PaneWiring } from './paneWiring';

/** A paste event on the view goes the pane's paste path, in place of the view's own, when that path takes it. */
export function handlePasteEvents(host: HTMLElement, wiring: PaneWiring): IDisposable {
  const onPaste = (ev: ClipboardEvent) => {
    if (pasteEventIntoPane(wiring.actions.pasteContext(), wiring.actions.pasteTarget(), ev.clipboardData)) {
      ev.preventDefault();
      ev.stopPropagation();
    }
  };
  host.addEventListener('paste', onPaste, true);
  return { dispose: () => host.removeEventListener('paste', onPaste, true) };
}
