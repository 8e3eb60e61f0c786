import { useStore } from '../store';
import { writeClipboardText } from './clipboard';
import { steppedFontSize } from './fontSize';
import { isCompositionKey, paneKeyAction } from './keys';
import type { PaneLive } from './paneLive';
import type { PaneWiring } from './paneWiring';

const store = () => useStore.getState();

/**
 * The pane's own keys, the application's bindings and copy mode's keys, taken before the view
 * turns a key into input. The handler lives as long as the view.
 */
export function attachPaneKeys(live: PaneLive, wiring: PaneWiring): void {
  const { term, marks } = live;
  const { actions } = wiring;
  term.attachCustomKeyEventHandler((ev) => {
    if (ev.type !== 'keydown' || isCompositionKey(ev)) return true;
    const p = wiring.pane();
    if (store().copyModePane === p.id) {
      ev.preventDefault();
      const r = live.copyMode.handle(ev);
      if (r === 'copy') actions.copy(term.getSelection());
      if (r !== 'handled') {
        live.copyMode.stop();
        store().setCopyMode(null);
      }
      return false;
    }
    const appAction = wiring.services.appKeyAction(ev);
    const action = paneKeyAction(ev, () => appAction !== null);
    if (!action) return true;
    ev.preventDefault();
    switch (action.kind) {
      case 'openCopyMode':
        store().setCopyMode(p.id);
        break;
      case 'promptJump':
        marks.jump(action.direction);
        break;
      case 'zoom':
        store().toggleZoom(p.id);
        break;
      case 'copyLastOutput': {
        const text = marks.lastOutput();
        if (text.trim() === '') actions.toast('term.noOutput', 2500, 'warn');
        else {
          void writeClipboardText(wiring.services.host, text);
          actions.toast('term.copiedOutput', 1500, 'success');
        }
        break;
      }
      case 'gotoTab':
        store().gotoTab(action.n);
        break;
      case 'app':
        appAction?.();
        break;
      case 'copy':
        actions.copy(term.getSelection() || live.savedSelection);
        break;
      case 'paste':
        actions.paste();
        break;
      case 'search':
        wiring.openSearch('');
        break;
      case 'font':
        void store().updateSettings({ fontSize: steppedFontSize(store().settings?.fontSize || 14, action.step) });
        break;
    }
    return false;
  });
}
