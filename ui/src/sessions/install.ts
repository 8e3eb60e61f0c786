import { createElement } from 'react';
import { call } from '../bridge';
import { confirmDialog } from '../overlays';
import { useStore } from '../store';
import { configureTerminal, terminalDeps, type SessionBinding } from '../terminal';
import { hostServices } from './host';
import { PaneSession, type SessionEnv } from './paneSession';
import { registerPaneSession } from './registry';
import { savedPaneIds } from './savedPanes';
import { SessionOverlay } from './SessionOverlay';
import { useSessionUi } from './sessionUi';
import './sessions.css';

/** Hands the panes their session life and the host's clipboard and opener. Call before the first render. */
export function installPaneSessions(): void {
  const env: SessionEnv = {
    invoke: call,
    store: () => useStore.getState(),
    confirm: confirmDialog,
    ui: useSessionUi.getState(),
    forgetSeenPrompt: (tabId, paneId) => terminalDeps().agents.forgetSeenPrompt?.(tabId, paneId),
    // Read before any tab is restored: the restore writes the list again.
    savedPaneIds: savedPaneIds(globalThis.localStorage),
  };
  configureTerminal({
    host: hostServices(call, terminalDeps().host),
    startSession: (binding: SessionBinding) => {
      const session = new PaneSession(binding, env);
      const unregister = registerPaneSession(session);
      session.start();
      return () => {
        unregister();
        session.stop();
      };
    },
    paneOverlay: (props) => createElement(SessionOverlay, props),
  });
}
