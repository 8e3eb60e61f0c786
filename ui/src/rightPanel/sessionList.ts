// Which past sessions the sessions view shows: filtering, the agent tally, folder groups and
// the paging budget.
import { baseName, folderKey } from './names';
import type { AgentSession } from './sessionRecord';

export const SESSIONS_PAGE = 20;

export interface SessionFilter {
  search: string;
  /** The active pane's folder when the scope is "Current folder", else null. */
  scopeFolder: string | null;
}

export function filterSessions(sessions: AgentSession[], filter: SessionFilter): AgentSession[] {
  const needle = filter.search.toLowerCase();
  const scopeKey = filter.scopeFolder === null ? null : folderKey(filter.scopeFolder);
  return sessions.filter((s) => {
    if (scopeKey !== null && (s.cwd === null || folderKey(s.cwd) !== scopeKey)) return false;
    if (needle === '') return true;
    return s.title.toLowerCase().includes(needle) || (s.cwd ?? '').toLowerCase().includes(needle);
  });
}

/** Sessions per agent, in order of first occurrence. */
export function agentTally(sessions: AgentSession[]): { agent: string; count: number }[] {
  const counts = new Map<string, number>();
  for (const s of sessions) counts.set(s.agent, (counts.get(s.agent) ?? 0) + 1);
  return [...counts].map(([agent, count]) => ({ agent, count }));
}

export interface SessionGroup {
  key: string;
  label: string;
  /** The first session's folder, the group header's tooltip. */
  cwd: string | null;
  sessions: AgentSession[];
}

const NO_FOLDER = '?';

/** Groups by folder, in the order of each group's first session. */
export function groupSessions(sessions: AgentSession[]): SessionGroup[] {
  const groups = new Map<string, SessionGroup>();
  for (const s of sessions) {
    const key = s.cwd === null ? NO_FOLDER : folderKey(s.cwd);
    let group = groups.get(key);
    if (!group) {
      group = { key, label: s.cwd === null ? NO_FOLDER : baseName(s.cwd), cwd: s.cwd, sessions: [] };
      groups.set(key, group);
    }
    group.sessions.push(s);
  }
  return [...groups.values()];
}

export interface ShownGroup {
  group: SessionGroup;
  collapsed: boolean;
  sessions: AgentSession[];
}

export interface SessionPage {
  groups: ShownGroup[];
  /** How many "Show more" would still reveal; 0 hides the button. */
  rest: number;
}

/**
 * Spends a budget of `shown` rows over the groups: an open group takes as many of its sessions
 * as the budget allows, a collapsed one shows its header and takes nothing, and once the budget
 * is used up the remaining groups are left out.
 */
export function pageGroups(groups: SessionGroup[], shown: number, collapsed: ReadonlySet<string>): SessionPage {
  let budget = shown;
  const out: ShownGroup[] = [];
  for (const group of groups) {
    if (budget <= 0) break;
    if (collapsed.has(group.key)) {
      out.push({ group, collapsed: true, sessions: [] });
      continue;
    }
    const sessions = group.sessions.slice(0, budget);
    budget -= sessions.length;
    out.push({ group, collapsed: false, sessions });
  }
  const total = groups.reduce((n, g) => n + g.sessions.length, 0);
  return { groups: out, rest: Math.max(0, total - shown) };
}

/** The title split around its first case-insensitive match of the search text. */
export function markMatch(title: string, search: string): { before: string; match: string; after: string } | null {
  if (search === '') return null;
  const i = title.toLowerCase().indexOf(search.toLowerCase());
  if (i < 0) return null;
  return { before: title.slice(0, i), match: title.slice(i, i + search.length), after: title.slice(i + search.length) };
}
