import { folderLabel, paneList } from '../layout';
import type { Server, Tab } from '../model';

export interface TabGroup {
  key: string;
  label: string;
  color?: string;
  tabs: Tab[];
}

export type GroupingMode = 'host' | 'project';

export function groupingMode(setting: string | undefined): GroupingMode | null {
  return setting === 'host' || setting === 'project' ? setting : null;
}

/** One spelling per folder: forward slashes, no trailing slash, drive-letter paths in lower case. */
export function normalizeFolder(path: string): string {
  const p = path.replace(/\\/g, '/').replace(/\/+$/, '');
  return /^[A-Za-z]:/.test(p) ? p.toLowerCase() : p;
}

interface Labels {
  other: string;
  local: string;
}

export function groupOf(tab: Tab, mode: GroupingMode, servers: Server[], labels: Labels): Omit<TabGroup, 'tabs'> {
  const pane = paneList(tab.layout)[0];
  const entry = pane.serverId ? servers.find((s) => s.id === pane.serverId) : undefined;
  const folder = pane.cwd ?? pane.launchCwd;
  const color = entry?.color || undefined;
  if (mode === 'project') {
    if (!folder) return { key: 'other', label: labels.other };
    return { key: `d:${normalizeFolder(folder)}`, label: folderLabel(folder), color };
  }
  if (pane.kind === 'ssh') {
    return { key: `s:${pane.serverId || pane.host || 'ssh'}`, label: entry?.name || pane.host || 'SSH', color };
  }
  if (pane.serverId) return { key: `ls:${pane.serverId}`, label: entry?.name || labels.local, color };
  if (folder) return { key: `ld:${normalizeFolder(folder)}`, label: folderLabel(folder) };
  return { key: 'local', label: labels.local };
}

/** Groups in the order of their first tab, each with its tabs in tab order. */
export function groupTabs(tabs: Tab[], mode: GroupingMode, servers: Server[], labels: Labels): TabGroup[] {
  const groups: TabGroup[] = [];
  for (const tab of tabs) {
    const g = groupOf(tab, mode, servers, labels);
    const found = groups.find((x) => x.key === g.key);
    if (found) found.tabs.push(tab);
    else groups.push({ ...g, tabs: [tab] });
  }
  return groups;
}
