import { translate } from '../i18n';
import { findPane } from '../layout';
import { useStore } from '../store';
import type { TerminalServices } from './deps';
import { shellFlavour } from './paste';
import { handleFileDrop } from './pasteActions';

/**
 * Files dropped on the main window go to the active tab's active pane; `notice` shows the
 * window's drop messages (0 ms keeps one until the next).
 */
export function dropFilesOnActivePane(
  services: Pick<TerminalServices, 'invoke' | 'host'>,
  paths: string[],
  notice: (text: string, ms: number) => void,
): Promise<void> {
  const s = useStore.getState();
  const tab = s.tabs.find((t) => t.id === s.activeTabId);
  const pane = tab ? findPane(tab.layout, tab.activePaneId) : null;
  const target = pane
    ? {
        sessionId: pane.status === 'connected' ? pane.sessionId : undefined,
        // Drops are typed whatever the lock says: the user put them there by hand.
        readOnly: false,
        kind: pane.kind,
        serverId: pane.serverId,
        shell: shellFlavour(pane.kind, s.settings?.defaultShell),
        bracketedPaste: () => false,
      }
    : null;
  return handleFileDrop(
    {
      invoke: services.invoke,
      host: services.host,
      settings: s.settings,
      notice: (text, ms) => notice(text, ms ?? 3000),
      confirm: async () => true,
      t: (key, values) => translate(useStore.getState().locale, key, values),
    },
    target,
    paths,
  );
}
