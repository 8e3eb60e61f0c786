import type { DaemonSessionSummary, Config, LayoutNode, Pane, Project, Server, Settings, Snippet, SplitDir, Tab } from '../model';
import { loadAllMessages, LOCALES, messageTable, saveLocale, translate } from '../i18n';
import {
  dropStaleLinks,
  findPane,
  firstPane,
  folderLabel,
  localPane,
  newPaneId,
  newSplitId,
  newTabId,
  nextWaitingPane,
  paneList,
  patchPane,
  removePane,
  splitPane,
  sshPane,
  withRatio,
  type LocalPaneOptions,
} from '../layout';
import { applyTheme, saveTheme, themeById } from '../themes';
import type { StoreDeps } from './deps';
import {
  ACTIVITY_LIMIT,
  clampWidth,
  readStored,
  RIGHT_PANEL_MAX,
  RIGHT_PANEL_MIN,
  SIDEBAR_MAX,
  SIDEBAR_MIN,
  writeStored,
} from './prefs';
import { newSshEntry } from './profiles';
import { reorder } from './reorder';
import { shellTitle } from './shellTitle';
import type { TabsPersistence } from './savedTabs';
import { leadSnippetIn, seedSnippets } from './seed';
import type { ActivityRecord, StoreFields, ToastVariant } from './state';
import { createTabActions, type TabActions } from './tabActions';

const WIDTH_SAVE_DELAY_MS = 300;
const SETTINGS_SAVE_DELAY_MS = 400;
const SFTP_ERROR_TOAST_MS = 6000;
const SAVE_ERROR_TOAST_MS = 6000;
const SECRET_STORE_TOAST_MS = 12000;
/** How the back end begins the reason when no credential store answers (a bus or service missing). */
const UNREACHABLE_STORE = "Couldn't access platform secure storage";

export interface SshTabOptions {
  cwd?: string;
  startup?: string;
  title?: string;
  coord?: Tab['coord'];
  background?: boolean;
}

export interface LocalTabOptions extends LocalPaneOptions {
  coord?: Tab['coord'];
  background?: boolean;
}

export interface Actions {
  setTheme(id: string): void;
  setLocale(locale: string): void;
  toggleSidebar(): void;
  setSidebarMode(mode: 'full' | 'rail'): void;
  setSidebarWidth(px: number): void;
  setRightPanelWidth(px: number): void;
  toggleAutoHide(value?: boolean): void;
  togglePalette(open?: boolean): void;
  toggleWorktreeModal(open?: boolean): void;
  toggleSessions(open?: boolean): void;
  toggleChangelog(open?: boolean): void;
  toggleBroadcast(on?: boolean): void;
  toggleSettings(open?: boolean, section?: string): void;
  toggleOnboard(open?: boolean): void;
  openWorktreeCleanup(target: { tabId: string; paneId: string } | null): void;
  setJustUpdated(version: string | null): void;
  setCopyMode(paneId: string | null): void;
  setBroadcastScope(scope: 'all' | 'tab'): void;
  hideQuickBarForNow(): void;
  openEditor(server?: Server | null, options?: { copySecretFrom?: string }): void;
  closeEditor(): void;
  openPasswordPrompt(server: Server): void;
  closePasswordPrompt(): void;
  closeResumeCard(): void;
  requestWarmAll(): void;
  showToast(text: string, durationMs?: number, variant?: ToastVariant): void;
  /** A secret could not be stored: a credential store this computer cannot reach is told of once a run. */
  secretNotSaved(error: unknown): void;

  loadConfig(): Promise<void>;
  updateSettings(patch: Partial<Settings>): Promise<void>;
  saveProjects(list: Project[]): Promise<void>;
  /** Rejects with the back end's error text when the list was not saved; the store then keeps its list. */
  saveSnippets(list: Snippet[]): Promise<void>;
  upsertServer(server: Server, secret?: string): Promise<void>;
  removeServer(id: string): Promise<void>;
  assignFolder(id: string, folder: string | null): Promise<void>;
  createFolder(name: string): Promise<void>;
  renameFolder(oldName: string, newName: string): Promise<void>;
  deleteFolder(name: string): Promise<void>;
  moveFolder(name: string, target: string, after: boolean): void;
  moveServer(id: string, targetId: string, after: boolean): void;
  persistFolderOrder(): Promise<void>;
  persistServerOrder(): Promise<void>;
  togglePin(key: string): Promise<void>;

  openSshTab(server: Server, password?: string, options?: SshTabOptions): string;
  openLocalTab(title?: string, options?: LocalTabOptions): string;
  openLocalTabInFolder(path: string): string;
  /** A plain local shell tab, titled by the shell's name. */
  openShellTab(): string;
  setLoginShell(name: string | null): void;
  openLocalServerTab(server: Server, pinKey?: string): string;
  connectEntry(server: Server): Promise<void>;
  openSftp(server: Server): Promise<void>;
  duplicateTab(tabId: string): Promise<void>;
  setActive(tabId: string): void;
  nextTab(): void;
  prevTab(): void;
  gotoTab(n: number): void;
  moveTab(id: string, targetId: string, after: boolean): void;
  renameTab(tabId: string, title: string): void;
  autoNameTab(tabId: string, title: string): void;
  closeTab(tabId: string): void;
  closeOthers(tabId: string): void;
  closeTabsToRight(tabId: string): void;
  closeAllTabs(): void;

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

  findOrphanSessions(): Promise<void>;
  adoptDaemonSession(id: string, cwd?: string): void;
  closeDaemonSession(id: string): void;
  dismissOrphans(): void;
  setConfigError(text: string | null): void;

  noteActivity(record: ActivityRecord): void;
  clearActivity(): void;
}

export type AppState = StoreFields & Actions & TabActions;
type Set = (partial: Partial<AppState> | ((s: AppState) => Partial<AppState>)) => void;
type Get = () => AppState;

const flip = (value: boolean | undefined, current: boolean): boolean => (value === undefined ? !current : value);
const ignore = (): void => undefined;

/** The fields that other panes' coordination cares about. */
const COORD_FIELDS = ['sessionId', 'title', 'cwd', 'sawTui', 'agentState', 'coordAllow'] as const;

export function createActions(set: Set, get: Get, deps: StoreDeps, persistence: TabsPersistence): Actions & TabActions {
  const { invoke } = deps;
  let sidebarTimer: ReturnType<typeof setTimeout> | undefined;
  let rightPanelTimer: ReturnType<typeof setTimeout> | undefined;
  let settingsTimer: ReturnType<typeof setTimeout> | undefined;
  let toastTimer: ReturnType<typeof setTimeout> | undefined;

  const logged = (label: string) => (e: unknown) => console.error(label, e);
  const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));
  // A save that did not happen must not look as if it had: the user's change is only on screen.
  const saveFailed = (label: string) => (e: unknown) => {
    console.error(label, e);
    get().showToast(errorText(e), SAVE_ERROR_TOAST_MS, 'warn');
  };

  const disconnectPane = (pane: Pane): void => {
    if (!pane.sessionId) return;
    invoke('ssh_disconnect', { sessionId: pane.sessionId }).catch(ignore);
    invoke('coord_forget', { sessionId: pane.sessionId }).catch(ignore);
    deps.forgetPromptSubmit(pane.sessionId);
  };
  const disconnectLayout = (node: LayoutNode): void => paneList(node).forEach(disconnectPane);

  const addTab = (pane: Pane, title: string, coord: Tab['coord'] | undefined, background: boolean | undefined) => {
    const tab: Tab = { id: newTabId(), title, layout: { type: 'pane', pane }, activePaneId: pane.id };
    if (coord) tab.coord = coord;
    set((s) => ({ tabs: [...s.tabs, tab], ...(background ? {} : { activeTabId: tab.id }) }));
    return tab.id;
  };

  const mapTab = (tabId: string, fn: (t: Tab) => Tab) =>
    set((s) => ({ tabs: s.tabs.map((t) => (t.id === tabId ? fn(t) : t)) }));

  const saveServer = (server: Server) => invoke('save_server', { server });

  const actions: Actions = {
    setTheme(id) {
      applyTheme(themeById(id));
      saveTheme(id);
      set({ themeId: id });
    },
    setLocale(locale) {
      saveLocale(locale);
      const apply = () => {
        set({ locale });
        const list = leadSnippetIn(get().snippets, locale);
        if (list === null) return;
        set({ snippets: list });
        void invoke('save_snippets', { snippets: list }).catch(logged('setLocale'));
      };
      // The language shows once its table is there, and the lead snippet is told in every language.
      if (LOCALES.every((l) => messageTable(l.id))) apply();
      else void loadAllMessages().then(apply, logged('setLocale'));
    },
    toggleSidebar() {
      const mode = get().sidebarMode === 'full' ? 'rail' : 'full';
      writeStored('quorvane.sidebarMode', mode);
      set({ sidebarMode: mode });
    },
    setSidebarMode(mode) {
      writeStored('quorvane.sidebarMode', mode);
      set({ sidebarMode: mode });
    },
    setSidebarWidth(px) {
      const w = clampWidth(px, SIDEBAR_MIN, SIDEBAR_MAX);
      set({ sidebarWidth: w });
      clearTimeout(sidebarTimer);
      sidebarTimer = setTimeout(() => writeStored('quorvane.sidebarWidth', String(get().sidebarWidth)), WIDTH_SAVE_DELAY_MS);
    },
    setRightPanelWidth(px) {
      const w = clampWidth(px, RIGHT_PANEL_MIN, RIGHT_PANEL_MAX);
      set({ rightPanelWidth: w });
      clearTimeout(rightPanelTimer);
      rightPanelTimer = setTimeout(
        () => writeStored('quorvane.rightPanelWidth', String(get().rightPanelWidth)),
        WIDTH_SAVE_DELAY_MS,
      );
    },
    toggleAutoHide(value) {
      const on = flip(value, get().autoHide);
      writeStored('quorvane.autoHide', on ? '1' : '0');
      set({ autoHide: on });
    },
    togglePalette: (open) => set((s) => ({ paletteOpen: flip(open, s.paletteOpen) })),
    toggleWorktreeModal: (open) => set((s) => ({ worktreeModal: flip(open, s.worktreeModal) })),
    toggleSessions: (open) => set((s) => ({ sessionsOpen: flip(open, s.sessionsOpen) })),
    toggleChangelog: (open) => set((s) => ({ changelogOpen: flip(open, s.changelogOpen) })),
    toggleBroadcast: (on) => set((s) => ({ broadcast: flip(on, s.broadcast) })),
    toggleSettings: (open, section) =>
      set((s) => ({ settingsOpen: flip(open, s.settingsOpen), ...(section !== undefined ? { settingsSection: section } : {}) })),
    toggleOnboard(open) {
      const next = flip(open, get().onboardOpen);
      if (!next) writeStored('quorvane.onboarded', '1');
      set({ onboardOpen: next });
    },
    openWorktreeCleanup: (target) => set({ worktreeCleanup: target }),
    setJustUpdated: (version) => set({ justUpdatedTo: version }),
    setCopyMode: (paneId) => set({ copyModePane: paneId }),
    setBroadcastScope: (scope) => set({ broadcastScope: scope }),
    hideQuickBarForNow: () => set({ quickBarHidden: true }),
    openEditor: (server, options) =>
      set({ editing: server ?? newSshEntry(), secretCopySrc: options?.copySecretFrom ?? null }),
    closeEditor: () => set({ editing: null, secretCopySrc: null }),
    openPasswordPrompt: (server) => set({ passwordPrompt: server }),
    closePasswordPrompt: () => set({ passwordPrompt: null }),
    closeResumeCard: () => set({ resumeCard: false }),
    requestWarmAll: () => set((s) => ({ warmAllNonce: s.warmAllNonce + 1 })),
    showToast(text, durationMs = 4000, variant = 'plain') {
      set({ toastMsg: text, toastVariant: variant });
      clearTimeout(toastTimer);
      toastTimer = undefined;
      if (durationMs > 0) toastTimer = setTimeout(() => set({ toastMsg: null }), durationMs);
    },

    secretNotSaved(error) {
      const text = errorText(error);
      if (!text.includes(UNREACHABLE_STORE) || get().secretStoreUnreachableSaid) return;
      set({ secretStoreUnreachableSaid: true });
      const reason = text.slice(text.indexOf(UNREACHABLE_STORE));
      get().showToast(translate(get().locale, 'server.secretsUnsaved', { reason }), SECRET_STORE_TOAST_MS, 'warn');
    },

    async loadConfig() {
      const cfg = (await invoke('load_config', {})) as Config;
      set({
        settings: cfg.settings,
        servers: cfg.servers ?? [],
        folders: (cfg.folders ?? []).map((f) => f.name),
        snippets: cfg.snippets ?? [],
        projects: cfg.projects ?? [],
      });
      const { settings, snippets, locale } = get();
      await seedSnippets({
        invoke,
        settings,
        snippets,
        locale,
        publishSnippets: (list) => set({ snippets: list }),
        markSeeded: (version) => set((s) => ({ settings: s.settings ? { ...s.settings, snippetSeed: version } : s.settings })),
      });
    },
    async updateSettings(patch) {
      const current = get().settings;
      if (current === null) {
        try {
          await get().loadConfig();
        } catch (e) {
          logged('updateSettings')(e);
          return;
        }
        // A configuration without a settings record would loop here for ever.
        if (get().settings === null) {
          logged('updateSettings')(new Error('no settings record'));
          return;
        }
        return get().updateSettings(patch);
      }
      const next: Settings = { ...current, ...patch };
      set({ settings: next });
      if (typeof patch.theme === 'string' && patch.theme !== '') get().setTheme(patch.theme);
      clearTimeout(settingsTimer);
      settingsTimer = setTimeout(() => {
        invoke('save_settings', { settings: next }).catch(saveFailed('saveSettings'));
      }, SETTINGS_SAVE_DELAY_MS);
    },
    async saveProjects(list) {
      set({ projects: list });
      await invoke('save_projects', { projects: list }).catch(saveFailed('saveProjects'));
    },
    async saveSnippets(list) {
      try {
        await invoke('save_snippets', { snippets: list });
      } catch (e) {
        logged('saveSnippets')(e);
        throw new Error(errorText(e));
      }
      set({ snippets: list });
      // The reload brings the ids the back end gave the new entries.
      await get().loadConfig().catch(logged('saveSnippets'));
    },
    async upsertServer(server, secret) {
      const saved = (await saveServer(server)) as Server;
      if (secret) {
        await invoke('set_secret', { serverId: saved.id, secret });
      } else {
        const src = get().secretCopySrc;
        if (server.id === '' && src) await invoke('copy_secret', { fromId: src, toId: saved.id }).catch(ignore);
      }
      await get().loadConfig();
    },
    async removeServer(id) {
      await invoke('delete_server', { id });
      await get().loadConfig();
    },
    async assignFolder(id, folder) {
      const entry = get().servers.find((s) => s.id === id);
      if (!entry || (entry.folder ?? null) === folder) return;
      const moved = { ...entry, folder };
      set((s) => ({ servers: s.servers.map((x) => (x.id === id ? moved : x)) }));
      await saveServer(moved).catch(saveFailed('assignFolder'));
    },
    async createFolder(name) {
      const n = name.trim();
      if (!n || get().folders.includes(n)) return;
      const folders = [...get().folders, n];
      set({ folders });
      await invoke('save_folders', { folders }).catch(saveFailed('createFolder'));
    },
    async renameFolder(oldName, newName) {
      const n = newName.trim();
      const { folders, servers } = get();
      if (!n || n === oldName || folders.includes(n)) return;
      const collapsed = readStored('quorvane.collapsedFolders');
      if (collapsed !== null) {
        try {
          const names: unknown = JSON.parse(collapsed);
          if (Array.isArray(names) && names.includes(oldName)) {
            writeStored('quorvane.collapsedFolders', JSON.stringify(names.map((x) => (x === oldName ? n : x))));
          }
        } catch {
          // an unreadable list is left as it is
        }
      }
      const nextFolders = folders.map((f) => (f === oldName ? n : f));
      const nextServers = servers.map((s) => (s.folder === oldName ? { ...s, folder: n } : s));
      set({ folders: nextFolders, servers: nextServers });
      try {
        await invoke('save_folders', { folders: nextFolders });
        for (const s of nextServers) if (s.folder === n) await saveServer(s);
      } catch (e) {
        saveFailed('renameFolder')(e);
      }
    },
    async deleteFolder(name) {
      const { folders, servers } = get();
      const nextFolders = folders.filter((f) => f !== name);
      const freed: Server[] = [];
      const nextServers = servers.map((s) => {
        if (s.folder !== name) return s;
        const u = { ...s, folder: null };
        freed.push(u);
        return u;
      });
      set({ folders: nextFolders, servers: nextServers });
      try {
        await invoke('save_folders', { folders: nextFolders });
        for (const s of freed) await saveServer(s);
      } catch (e) {
        saveFailed('deleteFolder')(e);
      }
    },
    moveFolder(name, target, after) {
      const folders = get().folders;
      const next = reorder(folders, name, target, after, (f) => f);
      if (next !== folders) set({ folders: next });
    },
    moveServer(id, targetId, after) {
      const servers = get().servers;
      const next = reorder(servers, id, targetId, after, (s) => s.id);
      if (next !== servers) set({ servers: next });
    },
    async persistFolderOrder() {
      await invoke('save_folders', { folders: get().folders }).catch(saveFailed('saveFolders'));
    },
    async persistServerOrder() {
      await invoke('save_server_order', { ids: get().servers.map((s) => s.id) }).catch(saveFailed('saveServerOrder'));
    },
    async togglePin(key) {
      const pinned = get().settings?.pinnedServers ?? [];
      const next = pinned.includes(key) ? pinned.filter((k) => k !== key) : [...pinned, key];
      await get().updateSettings({ pinnedServers: next });
    },

    openSshTab(server, password, options = {}) {
      const pane = sshPane(server);
      const { servers, tabs } = get();
      if (!servers.some((s) => s.id === server.id)) pane.adhoc = server;
      if (password !== undefined) pane.password = password;
      if (options.cwd !== undefined) pane.launchCwd = options.cwd;
      if (options.startup !== undefined) pane.launchStartup = options.startup;
      if (options.title !== undefined) pane.title = options.title;
      const k = tabs.filter((t) => paneList(t.layout).some((p) => p.serverId === server.id)).length;
      if (k > 0) pane.title = `${pane.title} ·${k + 1}`;
      return addTab(pane, pane.title, options.coord, options.background);
    },
    openLocalTab(title, options = {}) {
      const { coord, background, ...paneOptions } = options;
      const pane = localPane(title ?? 'Local', paneOptions);
      return addTab(pane, pane.title, coord, background);
    },
    openShellTab() {
      return get().openLocalTab(shellTitle(get().settings?.defaultShell, get().loginShell));
    },
    setLoginShell: (name) => set({ loginShell: name }),
    openLocalTabInFolder(path) {
      return get().openLocalTab(folderLabel(path), { cwd: path });
    },
    openLocalServerTab(server, pinKey) {
      const title = server.name || (server.path ? folderLabel(server.path) : '') || 'Local';
      const options: LocalTabOptions = {};
      if (pinKey) options.pinKey = pinKey;
      if (server.path) options.cwd = server.path;
      if (server.startup) options.startup = server.startup;
      if (server.id) options.serverId = server.id;
      return get().openLocalTab(title, options);
    },
    async connectEntry(server) {
      if (server.kind === 'local') {
        get().openLocalServerTab(server);
        return;
      }
      if (server.auth === 'password') {
        const has = await invoke('has_secret', { serverId: server.id }).then(
          (v) => v !== false,
          () => true,
        );
        if (!has) {
          get().openPasswordPrompt(server);
          return;
        }
      }
      get().openSshTab(server);
    },
    async openSftp(server) {
      try {
        await invoke('open_sftp_window', { serverId: server.id });
      } catch (e) {
        // The back end's own error text, not the wrapper's "Error: " prefix.
        get().showToast(e instanceof Error ? e.message : String(e), SFTP_ERROR_TOAST_MS, 'warn');
      }
    },
    async duplicateTab(tabId) {
      const tab = get().tabs.find((t) => t.id === tabId);
      if (!tab) return;
      const pane = firstPane(tab.layout);
      if (pane.kind === 'ssh') {
        const entry = get().servers.find((s) => s.id === pane.serverId);
        if (entry) await get().connectEntry(entry);
        else if (pane.adhoc) get().openSshTab(pane.adhoc, pane.password);
        return;
      }
      const options: LocalTabOptions = {};
      const cwd = pane.cwd ?? pane.launchCwd;
      if (cwd !== undefined) options.cwd = cwd;
      if (pane.launchStartup !== undefined) options.startup = pane.launchStartup;
      get().openLocalTab(pane.title, options);
    },
    setActive: (tabId) => set({ activeTabId: tabId }),
    nextTab() {
      const { tabs, activeTabId } = get();
      if (tabs.length < 2) return;
      const i = tabs.findIndex((t) => t.id === activeTabId);
      set({ activeTabId: tabs[(i + 1) % tabs.length].id });
    },
    prevTab() {
      const { tabs, activeTabId } = get();
      if (tabs.length < 2) return;
      const i = tabs.findIndex((t) => t.id === activeTabId);
      set({ activeTabId: tabs[(i - 1 + tabs.length) % tabs.length].id });
    },
    gotoTab(n) {
      const tab = get().tabs[n - 1];
      if (tab) set({ activeTabId: tab.id });
    },
    moveTab(id, targetId, after) {
      const tabs = get().tabs;
      const next = reorder(tabs, id, targetId, after, (t) => t.id);
      if (next !== tabs) set({ tabs: next });
    },
    renameTab: (tabId, title) => mapTab(tabId, (t) => ({ ...t, title, titleManual: true })),
    autoNameTab(tabId, title) {
      const name = title.trim();
      const tab = get().tabs.find((t) => t.id === tabId);
      if (!name || !tab || tab.titleManual || tab.title === name || tab.layout.type !== 'pane') return;
      mapTab(tabId, (t) => ({ ...t, title: name }));
    },
    closeTab(tabId) {
      const { tabs, activeTabId } = get();
      const tab = tabs.find((t) => t.id === tabId);
      if (!tab) return;
      disconnectLayout(tab.layout);
      const rest = tabs.filter((t) => t.id !== tabId);
      const active = activeTabId === tabId ? (rest[rest.length - 1]?.id ?? null) : activeTabId;
      set({ tabs: dropStaleLinks(rest), activeTabId: active });
    },
    closeOthers(tabId) {
      const { tabs } = get();
      const keep = tabs.find((t) => t.id === tabId);
      if (!keep) return;
      tabs.filter((t) => t !== keep).forEach((t) => disconnectLayout(t.layout));
      set({ tabs: dropStaleLinks([keep]), activeTabId: keep.id });
    },
    closeTabsToRight(tabId) {
      const { tabs, activeTabId } = get();
      const at = tabs.findIndex((t) => t.id === tabId);
      if (at < 0) return;
      const keep = tabs.slice(0, at + 1);
      tabs.slice(at + 1).forEach((t) => disconnectLayout(t.layout));
      const active = keep.some((t) => t.id === activeTabId) ? activeTabId : tabId;
      set({ tabs: dropStaleLinks(keep), activeTabId: active });
    },
    closeAllTabs() {
      get().tabs.forEach((t) => disconnectLayout(t.layout));
      set({ tabs: [], activeTabId: null });
    },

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

    async findOrphanSessions() {
      const list = (await invoke('daemon_sessions', {}).catch(() => [])) as DaemonSessionSummary[];
      if (!Array.isArray(list) || list.length === 0) return;
      const held = new Set(
        get()
          .tabs.flatMap((t) => paneList(t.layout))
          .map((p) => p.daemonSessionId)
          .filter((x): x is string => typeof x === 'string'),
      );
      const orphans = list.filter((s) => !held.has(s.id) && s.attached === false);
      if (orphans.length > 0) set({ orphanSessions: orphans });
    },
    adoptDaemonSession(id, cwd) {
      set((s) => ({ orphanSessions: s.orphanSessions.filter((o) => o.id !== id) }));
      const title = cwd ? folderLabel(cwd) : 'Local';
      const tabId = get().openLocalTab(title || 'Local', cwd ? { cwd } : {});
      const tab = get().tabs.find((t) => t.id === tabId);
      if (tab) get().setPane(tabId, tab.activePaneId, { daemonSessionId: id });
    },
    closeDaemonSession(id) {
      set((s) => ({ orphanSessions: s.orphanSessions.filter((o) => o.id !== id) }));
      invoke('daemon_close', { sessionId: id }).catch(ignore);
    },
    dismissOrphans: () => set({ orphanSessions: [] }),
    setConfigError: (text) => set({ configError: text }),

    noteActivity(record) {
      set((s) => {
        const log = [...s.coordLog, record];
        return { coordLog: log.length > ACTIVITY_LIMIT ? log.slice(log.length - ACTIVITY_LIMIT) : log };
      });
    },
    clearActivity: () => set({ coordLog: [] }),
  };
  return { ...actions, ...createTabActions(set, get, { persistence, disconnectLayout, now: deps.now }) };
}
