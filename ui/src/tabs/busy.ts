import { translate } from '../i18n';
import { findPane, paneList } from '../layout';
import type { Pane, Tab } from '../model';
import { confirmDialog } from '../overlays';
import { useStore } from '../store';

/** An agent seen in the pane that is mid-run or waiting for an answer. */
export function isBusy(pane: Pane): boolean {
  return pane.sawAgent === true && (pane.agentState === 'working' || pane.agentState === 'waiting');
}

const askToClose = () => confirmDialog(translate(useStore.getState().locale, 'close.agentBusy'));

export async function closeTabChecked(tabId: string): Promise<void> {
  const tab = useStore.getState().tabs.find((t) => t.id === tabId);
  if (tab && paneList(tab.layout).some(isBusy) && !(await askToClose())) return;
  useStore.getState().closeTab(tabId);
}

export async function closePaneChecked(): Promise<void> {
  const s = useStore.getState();
  const tab = s.tabs.find((t) => t.id === s.activeTabId);
  if (!tab) return;
  const pane = findPane(tab.layout, tab.activePaneId);
  if (pane && isBusy(pane) && !(await askToClose())) return;
  useStore.getState().closeActivePane();
}

/** The key under which a tab can be pinned, or null when it cannot be. */
export function pinKeyOf(tab: Tab): string | null {
  if (tab.coord) return null;
  const first = paneList(tab.layout)[0];
  if (first.kind === 'local') return 'local';
  if (first.serverId && useStore.getState().servers.some((s) => s.id === first.serverId)) return first.serverId;
  return null;
}
