import { findPane, firstPane, paneList } from '../layout';
import type { AgentState, Pane, Tab } from '../model';

const STATE_ORDER: AgentState[] = ['stalled', 'waiting', 'working', 'done'];

/** The most urgent agent state among a tab's panes. */
export function aggregateState(tab: Tab): AgentState {
  const states = new Set(paneList(tab.layout).map((p) => p.agentState ?? 'idle'));
  return STATE_ORDER.find((s) => states.has(s)) ?? 'idle';
}

export const anyConnected = (tab: Tab): boolean => paneList(tab.layout).some((p) => p.status === 'connected');

export function activePaneOf(tab: Tab): Pane {
  return findPane(tab.layout, tab.activePaneId) ?? firstPane(tab.layout);
}

/** The class that colours a tab's dot: the agent state while connected, else the pane's status. */
export function dotClass(tab: Tab): string {
  return anyConnected(tab) ? `agent-${aggregateState(tab)}` : activePaneOf(tab).status;
}

export function needsAttention(tab: Tab): boolean {
  const s = aggregateState(tab);
  return anyConnected(tab) && (s === 'waiting' || s === 'stalled');
}

const holds = (tab: Tab, paneId: string): boolean => findPane(tab.layout, paneId) !== null;

/** The tab holding a pane, if any. */
export function tabOfPane(tabs: Tab[], paneId: string): Tab | undefined {
  return tabs.find((t) => holds(t, paneId));
}

/** The tabs a tab is linked with: its own link's lead tab and every tab whose link names one of its panes. */
export function partners(tab: Tab, tabs: Tab[]): Tab[] {
  const out: Tab[] = [];
  const lead = tab.link ? tabOfPane(tabs, tab.link.leadPaneId) : undefined;
  if (lead && lead.id !== tab.id) out.push(lead);
  for (const t of tabs) {
    if (t.id !== tab.id && t.link && holds(tab, t.link.leadPaneId) && !out.includes(t)) out.push(t);
  }
  return out;
}

export function isLinked(tab: Tab, tabs: Tab[]): boolean {
  return tab.link !== undefined || tabs.some((t) => t.link !== undefined && holds(tab, t.link.leadPaneId));
}

/** The tab that leads a helper tab (one opened by coordination from a pane in another tab). */
export function leadTabOf(tab: Tab, tabs: Tab[]): Tab | undefined {
  if (!tab.coord) return undefined;
  const lead = tabOfPane(tabs, tab.coord.leadPaneId);
  return lead && lead.id !== tab.id ? lead : undefined;
}

/** Tabs with a waiting or stalled pane first, then those with a finished agent, then the rest. */
export function listOrder(tabs: Tab[]): Tab[] {
  const rank = (t: Tab) => {
    const states = paneList(t.layout).map((p) => p.agentState);
    if (states.includes('waiting') || states.includes('stalled')) return 0;
    return states.includes('done') ? 1 : 2;
  };
  return [0, 1, 2].flatMap((r) => tabs.filter((t) => rank(t) === r));
}

export function waitingCount(tabs: Tab[]): number {
  return tabs.filter((t) => paneList(t.layout).some((p) => p.agentState === 'waiting' || p.agentState === 'stalled'))
    .length;
}
