// Panes within tabs: their records, focus, zoom, splits and closing, and the sessions they hold.
import type { Pane, SplitDir } from '../model';
import { dropStaleLinks, findPane, firstPane, newPaneId, newSplitId, nextWaitingPane, paneList, patchPane, removePane, splitPane, withRatio } from '../layout';
import type { ActionKit } from './actionKit';

/** The fields that other panes' coordination cares about. */
const COORD_FIELDS = ['sessionId', 'title', 'cwd', 'sawTui', 'agentState', 'coordAllow'] as const;

export interface PaneActions {
  setPane(tabId: string, paneId: string, patch: Partial<Pane>): void;
  setActivePane(tabId: string, paneId: string): void;
  toggleZoom(paneId: string): void;
  splitActive(dir: SplitDir): void;
  closePane(tabId: string, paneId: string): void;
  closeActivePane(): void;
  setSplitRatio(tabId: string, splitId: string, ratio: number): void;
  gotoWaitingPane(): void;
  requestResume(tabId: string, paneId: string, auto: boolean): void;
  connectedSessionIds(): string[];
  broadcastTargets(): string[];
  setSessionLogging(sessionId: string, on: boolean): void;
}

export function createPaneActions({ set, get, deps, invoke, ignore, disconnectPane, mapTab }: ActionKit): PaneActions {
  return {
    setPane(tabId, paneId, patch) {
      const tab = get().tabs.find((t) => t.id === tabId);
      const pane = tab ? findPane(tab.layout, paneId) : null;
      const full: Partial<Pane> = { ...patch };
      if (pane && patch.agentState !== undefined && patch.agentState !== pane.agentState) {
        full.agentStateAt = deps.now();
      }
      const relevant = pane !== null && COORD_FIELDS.some((f) => f in patch && patch[f] !== pane[f]);
      set((s) => ({
        tabs: s.tabs.map((t) => (t.id === tabId ? { ...t, layout: patchPane(t.layout, paneId, full) } : t)),
      }));
      if (!relevant || !pane) return;
      const p: Pane = { ...pane, ...full };
      if (!p.sessionId) return;
      invoke('coord_update', {
        sessionId: p.sessionId,
        name: p.title || 'pane',
        cwd: p.cwd ?? p.launchCwd ?? '',
        agentState: p.agentState ?? 'idle',
        kind: p.kind,
        tui: p.sawTui === true,
        serverId: p.serverId ?? null,
        allowOverride: p.coordAllow ?? null,
      }).then((answer) => {
        if (typeof answer !== 'boolean') return;
        const t = get().tabs.find((x) => x.id === tabId);
        const now = t ? findPane(t.layout, paneId) : null;
        if (now && now.coordActive !== answer) get().setPane(tabId, paneId, { coordActive: answer });
      }, ignore);
    },
    setActivePane(tabId, paneId) {
      set((s) => ({
        activeTabId: tabId,
        tabs: s.tabs.map((t) => (t.id === tabId ? { ...t, activePaneId: paneId } : t)),
      }));
    },
    toggleZoom: (paneId) => set((s) => ({ zoomedPaneId: s.zoomedPaneId === paneId ? null : paneId })),
    splitActive(dir) {
      if (get().zoomedPaneId !== null) set({ zoomedPaneId: null });
      const { tabs, activeTabId } = get();
      const tab = tabs.find((t) => t.id === activeTabId);
      const active = tab ? findPane(tab.layout, tab.activePaneId) : null;
      if (!tab || !active) return;
      const pane: Pane = { id: newPaneId(), kind: active.kind, title: active.title, status: 'connecting' };
      for (const f of ['serverId', 'host', 'user', 'adhoc', 'password'] as const) {
        if (active[f] !== undefined) (pane as unknown as Record<string, unknown>)[f] = active[f];
      }
      const cwd = active.cwd ?? active.launchCwd;
      if (cwd !== undefined) pane.launchCwd = cwd;
      const layout = splitPane(tab.layout, active.id, pane, dir, newSplitId());
      mapTab(tab.id, (t) => ({ ...t, layout, activePaneId: pane.id }));
    },
    closePane(tabId, paneId) {
      const tab = get().tabs.find((t) => t.id === tabId);
      if (!tab) return;
      if (get().zoomedPaneId === paneId) set({ zoomedPaneId: null });
      const pane = findPane(tab.layout, paneId);
      if (pane) disconnectPane(pane);
      const layout = removePane(tab.layout, paneId);
      if (layout === null) {
        get().closeTab(tabId);
        return;
      }
      const activePaneId = tab.activePaneId === paneId ? firstPane(layout).id : tab.activePaneId;
      set((s) => ({ tabs: dropStaleLinks(s.tabs.map((t) => (t.id === tabId ? { ...t, layout, activePaneId } : t))) }));
    },
    closeActivePane() {
      const { tabs, activeTabId } = get();
      const tab = tabs.find((t) => t.id === activeTabId);
      if (tab) get().closePane(tab.id, tab.activePaneId);
    },
    setSplitRatio: (tabId, splitId, ratio) =>
      mapTab(tabId, (t) => ({ ...t, layout: withRatio(t.layout, splitId, ratio) })),
    gotoWaitingPane() {
      const next = nextWaitingPane(get().tabs, get().activeTabId);
      if (next) get().setActivePane(next.tabId, next.paneId);
    },
    requestResume(tabId, paneId, auto) {
      get().setActivePane(tabId, paneId);
      if (auto) mapTab(tabId, (t) => ({ ...t, layout: patchPane(t.layout, paneId, { autoResume: true }) }));
      set({ resumeCard: false });
    },
    connectedSessionIds() {
      return get()
        .tabs.flatMap((t) => paneList(t.layout))
        .filter((p) => p.status === 'connected' && p.sessionId)
        .map((p) => p.sessionId as string);
    },
    broadcastTargets() {
      const { tabs, activeTabId, broadcastScope } = get();
      const scope = broadcastScope === 'tab' ? tabs.filter((t) => t.id === activeTabId) : tabs;
      return scope
        .flatMap((t) => paneList(t.layout))
        .filter((p) => p.sessionId && p.status === 'connected' && !p.readOnly)
        .map((p) => p.sessionId as string);
    },
    setSessionLogging(sessionId, on) {
      set((s) => {
        const has = s.loggingSessions.includes(sessionId);
        if (on === has) return {};
        return { loggingSessions: on ? [...s.loggingSessions, sessionId] : s.loggingSessions.filter((x) => x !== sessionId) };
      });
    },
  };
}
