// The tab list: opening tabs for servers and folders, switching, moving, naming and closing them.
import type { Pane, Server, Tab } from '../model';
import { dropStaleLinks, firstPane, folderLabel, localPane, newTabId, paneList, sshPane, type LocalPaneOptions } from '../layout';
import type { ActionKit } from './actionKit';
import { reorder } from './reorder';
import { shellTitle } from './shellTitle';

const SFTP_ERROR_TOAST_MS = 6000;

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

export interface TabListActions {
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
}

export function createTabListActions({ set, get, invoke, disconnectLayout, mapTab }: ActionKit): TabListActions {
  const addTab = (pane: Pane, title: string, coord: Tab['coord'] | undefined, background: boolean | undefined) => {
    const tab: Tab = { id: newTabId(), title, layout: { type: 'pane', pane }, activePaneId: pane.id };
    if (coord) tab.coord = coord;
    set((s) => ({ tabs: [...s.tabs, tab], ...(background ? {} : { activeTabId: tab.id }) }));
    return tab.id;
  };

  return {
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
  };
}
