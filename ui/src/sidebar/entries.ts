// What the sidebar shows of its connection entries, free of React and the back end.
import type { AgentState, Server, Tab } from '../model';
import { paneList } from '../layout';
import { newSshEntry } from '../store';
import type { ConnectionGlyphState } from '../shared';

export type EntryAgentState = Exclude<AgentState, 'idle'>;

export interface EntryStatus {
  connection: ConnectionGlyphState;
  agent: EntryAgentState | null;
}

const AGENT_RANK: Record<EntryAgentState, number> = { stalled: 4, waiting: 3, done: 2, working: 1 };

/** Connection and agent state of every entry that has panes, by entry id. */
export function entryStatuses(tabs: Tab[]): Map<string, EntryStatus> {
  const out = new Map<string, EntryStatus>();
  for (const tab of tabs) {
    for (const pane of paneList(tab.layout)) {
      if (!pane.serverId) continue;
      const st = out.get(pane.serverId) ?? { connection: 'idle', agent: null };
      if (pane.status === 'connected') st.connection = 'connected';
      else if (pane.status === 'connecting' && st.connection === 'idle') st.connection = 'connecting';
      const a = pane.agentState;
      if (pane.status === 'connected' && a && a !== 'idle' && (st.agent === null || AGENT_RANK[a] > AGENT_RANK[st.agent])) {
        st.agent = a;
      }
      out.set(pane.serverId, st);
    }
  }
  return out;
}

export const IDLE_STATUS: EntryStatus = { connection: 'idle', agent: null };

/** The entry's name, else its host, else its path: what a row, a title or a question calls it. */
export function entryLabel(s: Server): string {
  return s.name || s.host || s.path || '';
}

export function matchesFilter(s: Server, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  const fields = [s.name, s.host, s.path ?? '', ...(s.tags ?? [])];
  return fields.some((f) => (f ?? '').toLowerCase().includes(q));
}

export interface QuickTarget {
  user: string;
  host: string;
  port: number;
}

const QUICK_RE = /^([^@\s]+)@([^@:\s]+)(?::(\d+))?$/;

/** user@host or user@host:port typed into the search box; the port is taken as written. */
export function quickConnectTarget(query: string): QuickTarget | null {
  const m = QUICK_RE.exec(query.trim());
  if (!m) return null;
  return { user: m[1], host: m[2], port: m[3] !== undefined ? Number(m[3]) : 22 };
}

/** The unsaved entry a quick connect builds; `n` counts the quick connects of the page's life. */
export function quickConnectEntry(target: QuickTarget, n: number): Server {
  return {
    ...newSshEntry(),
    id: `adhoc-${n}-${target.host}`,
    name: `${target.user}@${target.host}`,
    host: target.host,
    port: target.port,
    user: target.user,
  };
}

export interface GroupView {
  name: string;
  entries: Server[];
}

export interface ListView {
  ungrouped: Server[];
  groups: GroupView[];
  /** How many entries pass the filter. */
  count: number;
}

/**
 * The list below the quick-connect row: entries without a group, then the groups in `folders`
 * order, then group names only entries use. While searching, groups without a match are left out.
 */
export function listView(servers: Server[], folders: string[], query: string): ListView {
  const searching = query.trim() !== '';
  const shown = servers.filter((s) => matchesFilter(s, query));
  const byGroup = new Map<string, Server[]>();
  const ungrouped: Server[] = [];
  for (const s of shown) {
    if (!s.folder) {
      ungrouped.push(s);
      continue;
    }
    const list = byGroup.get(s.folder);
    if (list) list.push(s);
    else byGroup.set(s.folder, [s]);
  }
  const names = [...folders, ...[...byGroup.keys()].filter((n) => !folders.includes(n))];
  const groups = names
    .filter((name, i) => names.indexOf(name) === i)
    .map((name) => ({ name, entries: byGroup.get(name) ?? [] }))
    .filter((g) => !searching || g.entries.length > 0);
  return { ungrouped, groups, count: shown.length };
}

/** The last component of a path, trailing separators ignored; empty when there is none. */
export function lastComponent(path: string): string {
  return path.replace(/[/\\]+$/, '').split(/[/\\]/).pop() ?? '';
}

/** The editor's starting point for a duplicate of `s`, with fresh lists so edits stay apart. */
export function duplicateEntry(s: Server, copySuffix: string): Server {
  const base = s.name || s.host || lastComponent(s.path ?? '');
  const copy: Server = { ...s, id: '', name: base + copySuffix, tags: [...(s.tags ?? [])] };
  if (s.forwards) copy.forwards = s.forwards.map((f) => ({ ...f }));
  if (s.env) copy.env = s.env.map((v) => ({ ...v }));
  return copy;
}

/** The address line: the folder of a local entry, user@host:port of an SSH one. */
export function addressLine(s: Server): string {
  return s.kind === 'local' ? (s.path ?? '') : `${s.user}@${s.host}:${s.port}`;
}
