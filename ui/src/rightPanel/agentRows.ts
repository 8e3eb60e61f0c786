// The panes the agents view lists, most urgent first, and the texts of their rows.
import { paneList } from '../layout';
import type { AgentState, Pane, Server, Tab } from '../model';
import { baseName } from './names';

export interface AgentRow {
  tab: Tab;
  pane: Pane;
  state: AgentState;
}

const STATE_RANK: readonly AgentState[] = ['waiting', 'stalled', 'working', 'done', 'idle'];
export const SUMMARY_STATES: readonly AgentState[] = ['waiting', 'stalled', 'working', 'done'];

const rank = (s: AgentState): number => {
  const i = STATE_RANK.indexOf(s);
  return i < 0 ? STATE_RANK.length : i;
};

/** Connected panes that have run an agent, in tab and layout order within each state. */
export function agentRows(tabs: Tab[]): AgentRow[] {
  const rows: AgentRow[] = [];
  for (const tab of tabs) {
    for (const pane of paneList(tab.layout)) {
      if (pane.status !== 'connected' || !(pane.sawAgent || pane.agentState)) continue;
      rows.push({ tab, pane, state: pane.agentState ?? 'idle' });
    }
  }
  // Array.prototype.sort is stable, so ties keep their order.
  return rows.sort((a, b) => rank(a.state) - rank(b.state));
}

export function stateCounts(rows: AgentRow[]): Map<AgentState, number> {
  const counts = new Map<AgentState, number>();
  for (const r of rows) counts.set(r.state, (counts.get(r.state) ?? 0) + 1);
  return counts;
}

/** How many agents want the user: waiting plus stalled. */
export function alertCount(tabs: Tab[]): number {
  return agentRows(tabs).filter((r) => r.state === 'waiting' || r.state === 'stalled').length;
}

/** Where the pane runs: "Local", the server's name, its host, else "ssh"; then its folder's name. */
export function rowSubLine(pane: Pane, servers: Server[], localLabel: string): string {
  const server = pane.serverId ? servers.find((s) => s.id === pane.serverId) : undefined;
  const where = pane.kind === 'local' ? localLabel : server?.name || pane.host || 'ssh';
  return pane.cwd ? `${where} · ${baseName(pane.cwd)}` : where;
}

/** The agent program shown on the row's badge. */
export function rowAgent(pane: Pane): string | null {
  if (pane.agentProc) return pane.agentProc;
  return pane.agentSession ? 'claude' : null;
}

export type Duration = { key: 'agents.justNow' } | { key: 'agents.forMin'; n: number } | { key: 'agents.forHour'; h: number; m: number };

/** How long the pane has been in its state; null when unknown. */
export function stateDuration(since: number | undefined, now: number): Duration | null {
  if (since === undefined) return null;
  const minutes = Math.floor(Math.max(0, now - since) / 60_000);
  if (minutes < 1) return { key: 'agents.justNow' };
  if (minutes < 60) return { key: 'agents.forMin', n: minutes };
  return { key: 'agents.forHour', h: Math.floor(minutes / 60), m: minutes % 60 };
}
