import { createElement } from 'react';
import { call } from '../bridge';
import { confirmDialog } from '../overlays';
import { useStore } from '../store';
import type { AgentFeed, HostServices, SessionBinding, TerminalServices } from '../terminal';
import { hostServices } from './host';
import { PaneSession, type SessionEnv } from './paneSession';
import { registerPaneSession } from './registry';
import { savedPaneIds } from './savedPanes';
import { SessionOverlay } from './SessionOverlay';
import { useSessionUi } from './sessionUi';
import './sessions.css';

/**
 * The panes' session life and the host's clipboard, opener and sounds. Build before the first
 * render.
 */
export function paneSessionServices(
  agents: AgentFeed,
  playNotifySound: HostServices['playNotifySound'],
): Pick<TerminalServices, 'host' | 'startSession' | 'paneOverlay'> {
  const env: SessionEnv = {
    invoke: call,
    store: () => useStore.getState(),
    confirm: confirmDialog,
    ui: useSessionUi.getState(),
    forgetSeenPrompt: (tabId, paneId) => agents.forgetSeenPrompt?.(tabId, paneId),
    // Read before any tab is restored: the restore writes the list again.
    savedPaneIds: savedPaneIds(globalThis.localStorage),
  };
  return {
    host: hostServices(call, { playNotifySound }),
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
  };
}
