// The usage scan of remote hosts: one scan per account and host, split into rows per folder.
import { paneList } from '../layout';
import type { Server, Tab } from '../model';
import { readReport, subtractUsage, sumUsage, tokenTotal, ZERO_USAGE, type UsageTotals, type UsageReport } from './figures';

export interface UsageRow {
  key: string;
  name: string;
  folder: string;
  usage: UsageTotals;
  rest?: boolean;
}

export interface RemoteGroup {
  key: string;
  servers: Server[];
}

export interface CachedGroup {
  rows: UsageRow[];
  total: UsageTotals;
}

export const groupKey = (s: Server): string => `${s.user.toLowerCase()}@${s.host.toLowerCase()}:${s.port || 22}`;

/** The saved servers of connected SSH panes, grouped by account and host in order of first appearance. */
export function remoteGroups(tabs: Tab[], servers: Server[]): RemoteGroup[] {
  const groups = new Map<string, Server[]>();
  const seen = new Set<string>();
  for (const tab of tabs) {
    for (const pane of paneList(tab.layout)) {
      if (pane.kind !== 'ssh' || pane.status !== 'connected' || !pane.serverId || seen.has(pane.serverId)) continue;
      const server = servers.find((s) => s.id === pane.serverId);
      if (!server) continue;
      seen.add(server.id);
      const key = groupKey(server);
      groups.set(key, [...(groups.get(key) ?? []), server]);
    }
  }
  return [...groups].map(([key, list]) => ({ key, servers: list }));
}

const cleanFolder = (cwd: string | undefined): string => (cwd ?? '').trim().replace(/[/\\]+$/, '');

/** The group's distinct folders (ignoring case), each with the server that gave it. */
export function groupFolders(group: RemoteGroup): { folder: string; server: Server }[] {
  const out: { folder: string; server: Server }[] = [];
  for (const server of group.servers) {
    const folder = cleanFolder(server.cwd);
    if (folder === '' || out.some((f) => f.folder.toLowerCase() === folder.toLowerCase())) continue;
    out.push({ folder, server });
  }
  return out;
}

const label = (s: Server, fallback: string): string => s.name || s.host || fallback;

export function groupRows(group: RemoteGroup, report: UsageReport): UsageRow[] {
  const first = group.servers[0];
  const folders = groupFolders(group);
  if (folders.length === 0) return [{ key: first.id, name: label(first, first.id), folder: first.host, usage: report.total }];
  const rows: UsageRow[] = [];
  let covered = ZERO_USAGE;
  folders.forEach(({ folder, server }, i) => {
    const entry = report.byProject[i];
    if (!entry) return;
    rows.push({ key: server.id, name: label(server, folder), folder, usage: entry });
    covered = sumUsage(covered, entry);
  });
  const rest = subtractUsage(report.total, covered);
  if (rest.costUsd > 0.005 || tokenTotal(rest) > 0) {
    const bare = group.servers.find((s) => cleanFolder(s.cwd) === '');
    rows.push(
      bare
        ? { key: bare.id, name: label(bare, bare.id), folder: bare.host, usage: rest }
        : { key: `${group.key}:rest`, name: first.name || first.host, folder: first.host, usage: rest, rest: true },
    );
  }
  return rows;
}

export type AskRemote = (serverId: string, projects: string[]) => Promise<unknown>;

/**
 * One scan: each group asks its servers in turn until one answers; a group none answers for keeps
 * what the cache held. Returns the new cache, or null when `ended` says the caller is gone.
 */
export async function scanRemote(
  groups: RemoteGroup[],
  cache: Map<string, CachedGroup>,
  ask: AskRemote,
  ended: () => boolean,
): Promise<Map<string, CachedGroup> | null> {
  const next = new Map<string, CachedGroup>();
  for (const g of groups) {
    const held = cache.get(g.key);
    if (held) next.set(g.key, held);
  }
  for (const group of groups) {
    const folders = groupFolders(group).map((f) => f.folder);
    let report: UsageReport | null = null;
    for (const server of group.servers) {
      try {
        report = readReport(await ask(server.id, folders));
        break;
      } catch {
        // the next saved entry of the same account may still answer
      }
    }
    if (ended()) return null;
    if (!report || !report.total.found) continue;
    next.set(group.key, { rows: groupRows(group, report), total: report.total });
  }
  return next;
}

export function remoteFigures(cache: Map<string, CachedGroup>): { rows: UsageRow[]; total: UsageTotals | null } {
  const groups = [...cache.values()];
  return {
    rows: groups.flatMap((g) => g.rows),
    total: groups.length === 0 ? null : groups.map((g) => g.total).reduce(sumUsage),
  };
}
