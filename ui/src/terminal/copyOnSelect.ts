import type { IDisposable } from '@xterm/xterm';
import { useStore } from '../store';
import type { PaneLive } from './paneLive';
import type { PaneWiring } from './paneWiring';

const COPY_ON_SELECT_MS = 250;

export interface CopyOnSelect extends IDisposable {
  /** The left button went down in the view: a selection made now is the user's own. */
  pointerDown(): void;
  /** Drops a copy still waiting for the selection to settle. */
  cancel(): void;
}

/** Copies a selection the user makes with the mouse, when the settings ask for it. */
export function copyOnSelect(live: PaneLive, wiring: PaneWiring): CopyOnSelect {
  const { term } = live;
  let copyTimer: ReturnType<typeof setTimeout> | null = null;
  const cancel = () => {
    if (copyTimer) clearTimeout(copyTimer);
    copyTimer = null;
  };
  // Only the user's own selection copies: the view reports a mouse selection while the button
  // is down or as it is released. Selections made by the search, copy mode or "Select all" come
  // at other times and must never overwrite the clipboard.
  let pointerSelecting = false;
  const endPointerSelection = () => {
    pointerSelecting = false;
  };
  // The window hears the release after the view's own document listener has reported it.
  window.addEventListener('mouseup', endPointerSelection);
  const listener = term.onSelectionChange(() => {
    const store = useStore.getState();
    const st = store.settings;
    cancel();
    const text = term.getSelection();
    if (text === '' || !pointerSelecting || store.copyModePane === wiring.pane().id) return;
    if (!(st?.copyOnSelect || st?.rightClick === 'smart')) return;
    copyTimer = setTimeout(() => wiring.actions.copy(text, 1200), COPY_ON_SELECT_MS);
  });
  return {
    pointerDown: () => {
      pointerSelecting = true;
    },
    cancel,
    dispose: () => {
      listener.dispose();
      if (copyTimer) clearTimeout(copyTimer);
      window.removeEventListener('mouseup', endPointerSelection);
    },
  };
}
