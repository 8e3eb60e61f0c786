// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { paneList } from '../../src/layout';
import type { Server, Settings, Tab } from '../../src/model';
import { makeStore } from './harness';
import { leaf, row } from '../layout/fixtures';

const server = (id: string, extra: Partial<Server> = {}): Server => ({
  id,
  kind: 'ssh',
  name: id,
  folder: null,
  host: `${id}.example`,
  port: 22,
  user: 'me',
  auth: 'key',
  ...extra,
});

const config = (settings: Partial<Settings> = {}) => ({
  version: 2,
  // Already seeded, so the lead snippet's one-time save stays out of these call lists.
  settings: { theme: 'tokyo-night', pinnedServers: [], snippetSeed: 1, ...settings },
  folders: [{ name: 'work' }],
  servers: [server('web')],
});

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

describe('settings save timing', () => {
  it('three updates within 400 ms make one save holding all three', async () => {
    vi.useFakeTimers();
    const h = makeStore({ load_config: () => config() });
    await h.store.getState().loadConfig();
    await h.store.getState().updateSettings({ fontSize: 15 });
    vi.advanceTimersByTime(150);
    await h.store.getState().updateSettings({ cursorBlink: false });
    vi.advanceTimersByTime(150);
    await h.store.getState().updateSettings({ font: 'Noto Sans Mono' });
    vi.advanceTimersByTime(399);
    expect(h.named('save_settings')).toHaveLength(0);
    vi.advanceTimersByTime(1);
    const saves = h.named('save_settings');
    expect(saves).toHaveLength(1);
    expect(saves[0].args.settings).toMatchObject({ fontSize: 15, cursorBlink: false, font: 'Noto Sans Mono' });
  });

  it('an update before the configuration is loaded loads it first', async () => {
    vi.useFakeTimers();
    const h = makeStore({ load_config: () => config({ fontSize: 12 }) });
    await h.store.getState().updateSettings({ fontSize: 18 });
    expect(h.calls[0].cmd).toBe('load_config');
    expect(h.store.getState().settings?.fontSize).toBe(18);
    vi.advanceTimersByTime(400);
    expect(h.named('save_settings')).toHaveLength(1);
  });

  it('a configuration that cannot be loaded loses the patch without saving', async () => {
    vi.useFakeTimers();
    const err = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const h = makeStore({
      load_config: () => {
        throw new Error('read servers.toml: denied');
      },
    });
    await h.store.getState().updateSettings({ fontSize: 18 });
    vi.advanceTimersByTime(1000);
    expect(h.named('save_settings')).toHaveLength(0);
    expect(err).toHaveBeenCalledWith('updateSettings', expect.anything());
  });

  it('a theme in the patch applies and is remembered as the page theme', async () => {
    const h = makeStore({ load_config: () => config() });
    await h.store.getState().loadConfig();
    await h.store.getState().updateSettings({ theme: 'paper' });
    expect(h.store.getState().themeId).toBe('paper');
    expect(localStorage.getItem('quorvane.theme')).toBe('paper');
  });
});

describe('view widths', () => {
  it.each([
    { name: 'sidebar below the minimum', act: 'setSidebarWidth', px: 100, want: 180, key: 'quorvane.sidebarWidth' },
    { name: 'sidebar above the maximum', act: 'setSidebarWidth', px: 999.6, want: 460, key: 'quorvane.sidebarWidth' },
    { name: 'sidebar rounded', act: 'setSidebarWidth', px: 300.4, want: 300, key: 'quorvane.sidebarWidth' },
    { name: 'right panel below', act: 'setRightPanelWidth', px: 10, want: 240, key: 'quorvane.rightPanelWidth' },
    { name: 'right panel above', act: 'setRightPanelWidth', px: 9999, want: 560, key: 'quorvane.rightPanelWidth' },
  ] as const)('$name', ({ act, px, want, key }) => {
    vi.useFakeTimers();
    const h = makeStore();
    h.store.getState()[act](px);
    const field = act === 'setSidebarWidth' ? 'sidebarWidth' : 'rightPanelWidth';
    expect(h.store.getState()[field]).toBe(want);
    expect(localStorage.getItem(key)).toBeNull();
    vi.advanceTimersByTime(300);
    expect(localStorage.getItem(key)).toBe(String(want));
  });

  it('each call restarts the 300 ms write', () => {
    vi.useFakeTimers();
    const h = makeStore();
    h.store.getState().setSidebarWidth(200);
    vi.advanceTimersByTime(200);
    h.store.getState().setSidebarWidth(220);
    vi.advanceTimersByTime(200);
    expect(localStorage.getItem('quorvane.sidebarWidth')).toBeNull();
    vi.advanceTimersByTime(100);
    expect(localStorage.getItem('quorvane.sidebarWidth')).toBe('220');
  });

  it.each([
    { stored: null, want: 252 },
    { stored: '0', want: 252 },
    { stored: 'wide', want: 252 },
    { stored: '333', want: 333 },
  ])('initial sidebar width from $stored', ({ stored, want }) => {
    if (stored !== null) localStorage.setItem('quorvane.sidebarWidth', stored);
    expect(makeStore().store.getState().sidebarWidth).toBe(want);
  });
});

describe('activity log and toast', () => {
  it('the 501st record drops the oldest', () => {
    const h = makeStore();
    for (let i = 0; i < 501; i++) h.store.getState().noteActivity({ n: i });
    const log = h.store.getState().coordLog;
    expect(log).toHaveLength(500);
    expect(log[0]).toEqual({ n: 1 });
    expect(log[499]).toEqual({ n: 500 });
  });

  it('two toasts show only the second, with its own timer; 0 keeps it', () => {
    vi.useFakeTimers();
    const h = makeStore();
    h.store.getState().showToast('one', 1000);
    vi.advanceTimersByTime(500);
    h.store.getState().showToast('two', 1000, 'warn');
    vi.advanceTimersByTime(600);
    expect(h.store.getState().toastMsg).toBe('two');
    expect(h.store.getState().toastVariant).toBe('warn');
    vi.advanceTimersByTime(400);
    expect(h.store.getState().toastMsg).toBeNull();
    h.store.getState().showToast('stay', 0);
    vi.advanceTimersByTime(60_000);
    expect(h.store.getState().toastMsg).toBe('stay');
  });
});

describe('servers', () => {
  it('upsertServer saves, then stores the secret, then reloads', async () => {
    const h = makeStore({
      save_server: (a) => ({ ...(a.server as Server), id: 'new-id' }),
      load_config: () => config(),
    });
    await h.store.getState().upsertServer(server(''), 'hunter2');
    expect(h.calls.map((c) => c.cmd)).toEqual(['save_server', 'set_secret', 'load_config']);
    expect(h.calls[1].args).toEqual({ serverId: 'new-id', secret: 'hunter2' });
  });

  it('a new duplicated entry copies its source secret and ignores a copy failure', async () => {
    const h = makeStore({
      save_server: (a) => ({ ...(a.server as Server), id: 'dup' }),
      copy_secret: () => {
        throw new Error('no secret');
      },
      load_config: () => config(),
    });
    h.store.getState().openEditor(server('web'), { copySecretFrom: 'web' });
    await h.store.getState().upsertServer(server(''));
    expect(h.calls.map((c) => c.cmd)).toEqual(['save_server', 'copy_secret', 'load_config']);
    expect(h.calls[1].args).toEqual({ fromId: 'web', toId: 'dup' });
  });

  it('a failed save rejects and stores no secret', async () => {
    const h = makeStore({
      save_server: () => {
        throw new Error('write servers.toml: full');
      },
    });
    await expect(h.store.getState().upsertServer(server(''), 'pw')).rejects.toThrow('full');
    expect(h.named('set_secret')).toHaveLength(0);
  });

  it.each([
    { name: 'password entry without a secret', auth: 'password', has: false, prompt: true },
    { name: 'password entry with a secret', auth: 'password', has: true, prompt: false },
    { name: 'a failed lookup counts as stored', auth: 'password', has: 'error', prompt: false },
    { name: 'key entry', auth: 'key', has: false, prompt: false },
  ] as const)('connectEntry: $name', async ({ auth, has, prompt }) => {
    const h = makeStore({
      has_secret: () => {
        if (has === 'error') throw new Error('no keyring');
        return has;
      },
    });
    await h.store.getState().connectEntry(server('db', { auth }));
    expect(h.store.getState().passwordPrompt !== null).toBe(prompt);
    expect(h.store.getState().tabs).toHaveLength(prompt ? 0 : 1);
  });

  it('renaming a folder moves its entries and saves each one after the group list', async () => {
    const h = makeStore({ load_config: () => ({ ...config(), servers: [server('a', { folder: 'work' }), server('b')] }) });
    await h.store.getState().loadConfig();
    localStorage.setItem('quorvane.collapsedFolders', JSON.stringify(['work']));
    await h.store.getState().renameFolder('work', ' jobs ');
    expect(h.store.getState().folders).toEqual(['jobs']);
    expect(JSON.parse(localStorage.getItem('quorvane.collapsedFolders') ?? '')).toEqual(['jobs']);
    expect(h.calls.slice(1).map((c) => c.cmd)).toEqual(['save_folders', 'save_server']);
    expect((h.calls[2].args.server as Server).folder).toBe('jobs');
  });

  it('a failed SFTP window shows the error text as a warning for 6 s', async () => {
    vi.useFakeTimers();
    const h = makeStore({
      open_sftp_window: () => {
        throw new Error('server not found');
      },
    });
    await h.store.getState().openSftp(server('gone'));
    expect(h.store.getState().toastMsg).toBe('server not found');
    expect(h.store.getState().toastVariant).toBe('warn');
    vi.advanceTimersByTime(6000);
    expect(h.store.getState().toastMsg).toBeNull();
  });

  it('reordering to the same place publishes nothing', () => {
    const h = makeStore();
    h.store.setState({ folders: ['a', 'b', 'c'] });
    const before = h.store.getState().folders;
    h.store.getState().moveFolder('a', 'b', false);
    expect(h.store.getState().folders).toBe(before);
    h.store.getState().moveFolder('a', 'c', true);
    expect(h.store.getState().folders).toEqual(['b', 'c', 'a']);
  });
});

describe('tabs', () => {
  it('a third tab of an entry is titled with ·3', () => {
    const h = makeStore();
    h.store.setState({ servers: [server('web')] });
    h.store.getState().openSshTab(server('web'));
    h.store.getState().openSshTab(server('web'));
    h.store.getState().openSshTab(server('web'));
    expect(h.store.getState().tabs.map((t) => t.title)).toEqual(['web', 'web ·2', 'web ·3']);
    expect(paneList(h.store.getState().tabs[0].layout)[0].adhoc).toBeUndefined();
  });

  it('closing the active tab activates the last remaining one and disconnects its panes', () => {
    const h = makeStore();
    const tabs: Tab[] = ['t1', 't2', 't3'].map((id) => ({
      id,
      title: id,
      layout: leaf(`${id}-p`, { sessionId: `${id}-s` }),
      activePaneId: `${id}-p`,
    }));
    h.store.setState({ tabs, activeTabId: 't1' });
    h.store.getState().closeTab('t1');
    expect(h.store.getState().activeTabId).toBe('t3');
    expect(h.named('ssh_disconnect').map((c) => c.args.sessionId)).toEqual(['t1-s']);
    expect(h.named('coord_forget')).toHaveLength(1);
    expect(h.forgotten).toEqual(['t1-s']);
  });

  it('nextTab on the last tab wraps to the first', () => {
    const h = makeStore();
    h.store.getState().openLocalTab();
    h.store.getState().openLocalTab();
    const [first] = h.store.getState().tabs;
    h.store.getState().nextTab();
    expect(h.store.getState().activeTabId).toBe(first.id);
  });

  it.each([
    { name: 'a split tab', layout: row(leaf('a'), leaf('b')), manual: false, want: 'old' },
    { name: 'a manual title', layout: leaf('a'), manual: true, want: 'old' },
    { name: 'a single pane', layout: leaf('a'), manual: false, want: 'proj' },
  ])('autoNameTab: $name', ({ layout, manual, want }) => {
    const h = makeStore();
    h.store.setState({ tabs: [{ id: 't', title: 'old', titleManual: manual || undefined, layout, activePaneId: 'a' }] });
    h.store.getState().autoNameTab('t', '  proj ');
    expect(h.store.getState().tabs[0].title).toBe(want);
  });

  it('closeTabsToRight keeps the active tab when it stays', () => {
    const h = makeStore();
    const ids = ['a', 'b', 'c'].map((t) => h.store.getState().openLocalTab(t));
    h.store.getState().setActive(ids[0]);
    h.store.getState().closeTabsToRight(ids[1]);
    expect(h.store.getState().tabs.map((t) => t.id)).toEqual(ids.slice(0, 2));
    expect(h.store.getState().activeTabId).toBe(ids[0]);
  });
});

describe('panes', () => {
  const tabWith = (extra = {}) => ({ id: 't', title: 't', layout: leaf('p', { sessionId: 's', ...extra }), activePaneId: 'p' });

  it('an unchanged agentState keeps its time and sends no coordination update', () => {
    const h = makeStore();
    h.store.setState({ tabs: [tabWith({ agentState: 'working', agentStateAt: 5 })] });
    h.setClock(99);
    h.store.getState().setPane('t', 'p', { agentState: 'working' });
    const p = paneList(h.store.getState().tabs[0].layout)[0];
    expect(p.agentStateAt).toBe(5);
    expect(h.named('coord_update')).toHaveLength(0);
  });

  it('a changed agentState is stamped and reported, and the answer sets coordActive', async () => {
    const h = makeStore({ coord_update: () => true });
    h.store.setState({ tabs: [tabWith({ agentState: 'working', launchCwd: '/w' })] });
    h.setClock(99);
    h.store.getState().setPane('t', 'p', { agentState: 'waiting' });
    await new Promise((r) => setTimeout(r, 0));
    const p = paneList(h.store.getState().tabs[0].layout)[0];
    expect(p.agentStateAt).toBe(99);
    expect(p.coordActive).toBe(true);
    expect(h.named('coord_update')[0].args).toEqual({
      sessionId: 's',
      name: 'p',
      cwd: '/w',
      agentState: 'waiting',
      kind: 'local',
      tui: false,
      serverId: null,
      allowOverride: null,
    });
  });

  it('an unknown pane still gives new tab objects', () => {
    const h = makeStore();
    h.store.setState({ tabs: [tabWith()] });
    const before = h.store.getState().tabs;
    h.store.getState().setPane('t', 'nope', { title: 'x' });
    expect(h.store.getState().tabs).not.toBe(before);
  });

  it('split then close refocuses the remaining pane', () => {
    const h = makeStore();
    const id = h.store.getState().openLocalTab('sh', { cwd: '/w' });
    h.store.getState().splitActive('row');
    let tab = h.store.getState().tabs[0];
    const [first, second] = paneList(tab.layout);
    expect(tab.layout.type === 'split' && tab.layout.ratio).toBe(0.5);
    expect(tab.activePaneId).toBe(second.id);
    expect(second.launchCwd).toBe('/w');
    expect(second.launchStartup).toBeUndefined();
    h.store.getState().closePane(id, second.id);
    tab = h.store.getState().tabs[0];
    expect(tab.layout).toEqual({ type: 'pane', pane: first });
    expect(tab.activePaneId).toBe(first.id);
  });

  it('splitting clears the zoom first; closing the last pane closes the tab', () => {
    const h = makeStore();
    const id = h.store.getState().openLocalTab();
    const p = h.store.getState().tabs[0].activePaneId;
    h.store.getState().toggleZoom(p);
    h.store.getState().splitActive('col');
    expect(h.store.getState().zoomedPaneId).toBeNull();
    const [a, b] = paneList(h.store.getState().tabs[0].layout);
    h.store.getState().closePane(id, a.id);
    h.store.getState().closePane(id, b.id);
    expect(h.store.getState().tabs).toHaveLength(0);
    expect(h.store.getState().activeTabId).toBeNull();
  });

  it('gotoWaitingPane activates the tab and pane that waited longest, then the next', () => {
    const h = makeStore();
    h.store.setState({
      tabs: [
        { id: 't1', title: '', activePaneId: 'a', layout: row(leaf('a', { agentState: 'waiting', agentStateAt: 50 }), leaf('b')) },
        { id: 't2', title: '', activePaneId: 'c', layout: leaf('c', { agentState: 'waiting', agentStateAt: 10 }) },
      ],
      activeTabId: 't1',
    });
    h.store.getState().gotoWaitingPane();
    expect(h.store.getState().activeTabId).toBe('t2');
    h.store.getState().gotoWaitingPane();
    expect(h.store.getState().activeTabId).toBe('t1');
    expect(h.store.getState().tabs[0].activePaneId).toBe('a');
  });

  it('broadcast targets skip read-only and unconnected panes, and honour the tab scope', () => {
    const h = makeStore();
    h.store.setState({
      tabs: [
        { id: 't1', title: '', activePaneId: 'a', layout: row(leaf('a', { sessionId: 'sa' }), leaf('b', { sessionId: 'sb', readOnly: true })) },
        { id: 't2', title: '', activePaneId: 'c', layout: row(leaf('c', { sessionId: 'sc' }), leaf('d', { sessionId: 'sd', status: 'error' })) },
      ],
      activeTabId: 't2',
    });
    expect(h.store.getState().broadcastTargets()).toEqual(['sa', 'sc']);
    h.store.getState().setBroadcastScope('tab');
    expect(h.store.getState().broadcastTargets()).toEqual(['sc']);
  });
});

describe('orphan daemon sessions', () => {
  it('never lists attached or held sessions, and an empty result leaves the field', async () => {
    const h = makeStore({
      daemon_sessions: () => [
        { id: 'd1', ageSecs: 1, attached: false },
        { id: 'd2', ageSecs: 1, attached: true },
        { id: 'd3', ageSecs: 1, attached: false },
      ],
    });
    h.store.setState({ tabs: [{ id: 't', title: '', activePaneId: 'p', layout: leaf('p', { daemonSessionId: 'd3' }) }] });
    await h.store.getState().findOrphanSessions();
    expect(h.store.getState().orphanSessions.map((o) => o.id)).toEqual(['d1']);
    const both = row(leaf('p', { daemonSessionId: 'd1' }), leaf('q', { daemonSessionId: 'd3' }));
    h.store.setState({ tabs: [{ id: 't', title: '', activePaneId: 'p', layout: both }] });
    await h.store.getState().findOrphanSessions();
    expect(h.store.getState().orphanSessions.map((o) => o.id)).toEqual(['d1']);
  });
});
