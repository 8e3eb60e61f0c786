import type { Tab } from '../model';
import { paneList } from './tree';

export interface PaneRef {
  tabId: string;
  paneId: string;
}

/**
 * The pane to go to next among those whose agent waits for the user (else those that
 * stalled), the one that has waited longest first, cycling from the focused pane.
 */
export function nextWaitingPane(tabs: Tab[], activeTabId: string | null): PaneRef | null {
  const all = tabs.flatMap((t) => paneList(t.layout).map((pane) => ({ tabId: t.id, pane })));
  const connected = all.filter((e) => e.pane.status === 'connected');
  let candidates = connected.filter((e) => e.pane.agentState === 'waiting');
  if (candidates.length === 0) candidates = connected.filter((e) => e.pane.agentState === 'stalled');
  if (candidates.length === 0) return null;
  // Array.prototype.sort is stable, so equal times keep layout order.
  candidates = [...candidates].sort((x, y) => (x.pane.agentStateAt ?? 0) - (y.pane.agentStateAt ?? 0));
  const active = tabs.find((t) => t.id === activeTabId);
  const at = active ? candidates.findIndex((e) => e.tabId === active.id && e.pane.id === active.activePaneId) : -1;
  const next = candidates[(at + 1) % candidates.length];
  return { tabId: next.tabId, paneId: next.pane.id };
}
