import type { LayoutNode, Pane, Server, Tab } from '../model';
import { findPane, firstPane, localPane, newSplitId, newTabId, notePaneId, paneList, sshPane } from '../layout';
import type { AppState } from './actions';
import { readSavedTabs, savedTab, writeWorkspaces, type SavedNode, type SavedTab, type TabsPersistence } from './savedTabs';
import type { Workspace } from './state';

export const ORPHAN_SEARCH_DELAY_MS = 3000;

export interface LinkInfo {
  leadSessionId?: string;
  leadState?: Pane['agentState'];
  leadSawAgent?: boolean;
  subTitle: string;
}

export interface TabActions {
  restoreTabs(): void;
  openSnapshots(saved: SavedTab[]): void;
  saveWorkspace(name: string): void;
  openWorkspace(id: string): void;
  deleteWorkspace(id: string): void;
  linkTabs(leadTabId: string, subTabId: string): LinkInfo | null;
  unlinkTab(tabId: string): void;
}

type Set = (partial: Partial<AppState> | ((s: AppState) => Partial<AppState>)) => void;
type Get = () => AppState;

interface TabActionDeps {
  persistence: TabsPersistence;
  disconnectLayout(node: LayoutNode): void;
  now(): number;
}

function localEntry(servers: Server[], id: string | undefined): Server | undefined {
  return id === undefined ? undefined : servers.find((s) => s.id === id && s.kind === 'local');
}

/** A saved tree made live again; null when none of its panes can come back. */
export function liveTree(node: SavedNode, servers: Server[]): LayoutNode | null {
  if (node.type === 'split') {
    const a = liveTree(node.a, servers);
    const b = liveTree(node.b, servers);
    if (a && b) return { type: 'split', id: newSplitId(), dir: node.dir, ratio: node.ratio, a, b };
    return a ?? b;
  }
  let pane: Pane;
  if (node.kind === 'ssh') {
    const entry = servers.find((s) => s.id === node.serverId && s.kind !== 'local');
    if (!entry) return null;
    pane = sshPane(entry);
  } else {
    const entry = localEntry(servers, node.serverId);
    const cwd = node.cwd ?? entry?.path;
    const options: { cwd?: string; serverId?: string } = {};
    if (cwd !== undefined) options.cwd = cwd;
    if (entry) options.serverId = entry.id;
    pane = localPane(entry ? entry.name || 'Local' : 'Local', options);
    if (!node.agent?.sessionId && node.startup) pane.startupOffer = { cwd: node.cwd ?? '', cmd: node.startup };
  }
  pane.id = node.id;
  notePaneId(node.id);
  if (node.agent?.sessionId) pane.resumeOffer = node.agent;
  if (node.daemonSessionId !== undefined) pane.daemonSessionId = node.daemonSessionId;
  return { type: 'pane', pane };
}

function restoreMode(settings: AppState['settings']): string {
  if (settings?.startupMode) return settings.startupMode;
  return settings?.restoreSessions === false ? 'none' : 'pinned';
}

function savedPaneIds(node: SavedNode): string[] {
  return node.type === 'pane' ? [node.id] : [...savedPaneIds(node.a), ...savedPaneIds(node.b)];
}

function firstSavedPane(node: SavedNode): SavedNode & { type: 'pane' } {
  return node.type === 'pane' ? node : firstSavedPane(node.a);
}

/** The saved tabs that take part in a link, as lead or as sub. */
function linkedSavedTabs(saved: SavedTab[]): SavedTab[] {
  const leads = new Set(saved.map((t) => t.linkLeadPaneId).filter((x): x is string => typeof x === 'string'));
  return saved.filter(
    (t) => t.layout && (t.linkLeadPaneId !== undefined || savedPaneIds(t.layout).some((id) => leads.has(id))),
  );
}

export function createTabActions(set: Set, get: Get, deps: TabActionDeps): TabActions {
  const { persistence } = deps;

  const paneOf = (tab: Tab): Pane => findPane(tab.layout, tab.activePaneId) ?? firstPane(tab.layout);

  const allowCoordOnLinks = () => {
    const { tabs } = get();
    for (const tab of tabs) {
      if (!tab.link) continue;
      get().setPane(tab.id, paneOf(tab).id, { coordAllow: true });
      const lead = tabs.find((t) => findPane(t.layout, tab.link!.leadPaneId));
      if (lead) get().setPane(lead.id, tab.link.leadPaneId, { coordAllow: true });
    }
  };

  const actions: TabActions = {
    restoreTabs() {
      const mode = restoreMode(get().settings);
      if (mode === 'none') return;
      persistence.restoring = true;
      try {
        if (mode === 'pinned') {
          const linked = linkedSavedTabs(readSavedTabs());
          get().openSnapshots(linked);
          const opened = new Set(linked.map((t) => firstSavedPane(t.layout!).serverId));
          for (const key of get().settings?.pinnedServers ?? []) {
            if (opened.has(key)) continue;
            if (key === 'local') {
              get().openLocalTab(undefined, { pinKey: 'local' });
              continue;
            }
            const entry = get().servers.find((s) => s.id === key);
            if (!entry) continue;
            if (entry.kind === 'local') get().openLocalServerTab(entry, key);
            else get().openSshTab(entry);
          }
        } else {
          get().openSnapshots(readSavedTabs());
        }
      } catch (e) {
        console.error('restoreTabs', e);
      } finally {
        persistence.restoring = false;
        persistence.saveTabs(get().tabs);
        const panes = get().tabs.flatMap((t) => paneList(t.layout));
        if (panes.some((p) => p.resumeOffer || p.startupOffer)) set({ resumeCard: true });
        setTimeout(() => void get().findOrphanSessions(), ORPHAN_SEARCH_DELAY_MS);
      }
    },

    openSnapshots(saved) {
      if (saved.length === 0) return;
      for (const s of saved) {
        const { servers } = get();
        if (s.layout) {
          const layout = liveTree(s.layout, servers);
          if (!layout) continue;
          const tab: Tab = { id: newTabId(), title: s.title, layout, activePaneId: firstPane(layout).id };
          if (s.titleManual) tab.titleManual = true;
          if (s.coordLeadPaneId) tab.coord = { leadPaneId: s.coordLeadPaneId };
          if (s.linkLeadPaneId) tab.link = { leadPaneId: s.linkLeadPaneId };
          set((st) => ({ tabs: [...st.tabs, tab], activeTabId: tab.id }));
        } else if (s.kind === 'ssh') {
          const entry = servers.find((e) => e.id === s.serverId);
          if (!entry) continue;
          const id = get().openSshTab(entry);
          if (s.title) get().renameTab(id, s.title);
        } else {
          const entry = localEntry(servers, s.serverId);
          if (entry) {
            const cwd = s.cwd || entry.path;
            get().openLocalTab(entry.name || 'Local', { ...(cwd ? { cwd } : {}), serverId: entry.id });
          } else {
            get().openLocalTab(s.title, s.cwd ? { cwd: s.cwd } : {});
          }
        }
      }
      allowCoordOnLinks();
    },

    saveWorkspace(name) {
      const n = name.trim();
      if (!n) return;
      const tabs = get().tabs.map((t) => {
        const full = savedTab(t);
        const kept: SavedTab = { title: full.title, layout: full.layout };
        if (full.titleManual) kept.titleManual = true;
        return kept;
      });
      const at = deps.now();
      const list = get().workspaces;
      const same = list.findIndex((w) => w.name.toLowerCase() === n.toLowerCase());
      const next: Workspace[] =
        same >= 0
          ? list.map((w, i) => (i === same ? { ...w, name: n, at, tabs } : w))
          : [...list, { id: `ws-${at.toString(36)}`, name: n, at, tabs }];
      set({ workspaces: next });
      writeWorkspaces(next);
    },

    openWorkspace(id) {
      const ws = get().workspaces.find((w) => w.id === id);
      if (!ws) return;
      get().tabs.forEach((t) => deps.disconnectLayout(t.layout));
      set({ tabs: [], activeTabId: null, zoomedPaneId: null });
      get().openSnapshots(Array.isArray(ws.tabs) ? (ws.tabs as SavedTab[]) : []);
    },

    deleteWorkspace(id) {
      const next = get().workspaces.filter((w) => w.id !== id);
      set({ workspaces: next });
      writeWorkspaces(next);
    },

    linkTabs(leadTabId, subTabId) {
      if (leadTabId === subTabId) return null;
      const { tabs } = get();
      const lead = tabs.find((t) => t.id === leadTabId);
      const sub = tabs.find((t) => t.id === subTabId);
      if (!lead || !sub) return null;
      const leadPane = paneOf(lead);
      const subPane = paneOf(sub);
      set((s) => ({ tabs: s.tabs.map((t) => (t.id === subTabId ? { ...t, link: { leadPaneId: leadPane.id } } : t)) }));
      get().setPane(leadTabId, leadPane.id, { coordAllow: true });
      get().setPane(subTabId, subPane.id, { coordAllow: true });
      return {
        leadSessionId: leadPane.sessionId,
        leadState: leadPane.agentState,
        leadSawAgent: leadPane.sawAgent,
        subTitle: subPane.title || sub.title,
      };
    },

    unlinkTab(tabId) {
      const tab = get().tabs.find((t) => t.id === tabId);
      if (!tab) return;
      const own = new Set(paneList(tab.layout).map((p) => p.id));
      set((s) => ({
        tabs: s.tabs.map((t) => {
          if (!t.link || (t.id !== tabId && !own.has(t.link.leadPaneId))) return t;
          const { link: _dropped, ...rest } = t;
          return rest;
        }),
      }));
    },
  };
  return actions;
}
