import type { IDisposable } from '@xterm/xterm';
import { useStore } from '../store';
import { writeClipboardText } from './clipboard';
import type { CopyOnSelect } from './copyOnSelect';
import type { PaneLive } from './paneLive';
import type { PaneWiring } from './paneWiring';

/**
 * The mouse buttons on the pane's host: the right button pastes, copies and pastes, or opens
 * the pane's menu as the settings say (with Shift, always the menu); the left one starts a
 * selection of the user's own.
 */
export function handleMouseButtons(live: PaneLive, host: HTMLElement, wiring: PaneWiring, selection: CopyOnSelect): IDisposable {
  const { term } = live;
  const { actions } = wiring;
  const store = () => useStore.getState();
  const onMouseDown = (ev: MouseEvent) => {
    if (ev.button === 2) {
      if (term.hasSelection()) live.savedSelection = term.getSelection();
      ev.stopPropagation();
    } else if (ev.button === 0) {
      live.savedSelection = '';
      selection.pointerDown();
    }
  };
  const onContextMenu = (ev: MouseEvent) => {
    ev.preventDefault();
    ev.stopPropagation();
    const text = term.getSelection() || live.savedSelection;
    if (ev.shiftKey) return wiring.openMenu({ x: ev.clientX, y: ev.clientY }, text);
    store().setActivePane(wiring.tabId, wiring.pane().id);
    const mode = store().settings?.rightClick ?? 'smart';
    if (mode === 'paste') {
      term.focus();
      actions.paste();
    } else if (mode === 'smart') {
      term.focus();
      actions.toast('term.pasted', 1200, 'info');
      if (text !== '') {
        selection.cancel();
        term.clearSelection();
        live.savedSelection = '';
        void writeClipboardText(wiring.services.host, text).then(actions.paste);
      } else actions.paste();
    } else wiring.openMenu({ x: ev.clientX, y: ev.clientY }, text);
  };
  host.addEventListener('mousedown', onMouseDown, true);
  host.addEventListener('contextmenu', onContextMenu, true);
  return {
    dispose: () => {
      host.removeEventListener('mousedown', onMouseDown, true);
      host.removeEventListener('contextmenu', onContextMenu, true);
    },
  };
}
