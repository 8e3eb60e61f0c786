// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { firstPane, paneList } from '../../src/layout';
import type { Server, Settings } from '../../src/model';
import { serializeLayout, TABS_KEY, type SavedTab } from '../../src/store';
import { leaf, row } from '../layout/fixtures';
import { makeStore } from '../store/harness';

const ssh = (id: string): Server => ({ id, kind: 'ssh', name: id, host: `${id}.example`, port: 22, user: 'me', auth: 'key' });
const localEntry = (id: string, path: string): Server => ({ id, kind: 'local', name: id, path, host: '', port: 0, user: '', auth: 'key' });

const configWith = (settings: Partial<Settings>, servers: Server[] = []) => () => ({
  version: 2,
  settings: { snippetSeed: 1, pinnedServers: [], ...settings },
  folders: [],
  servers,
});

function tabsWrites() {
  const spy = vi.spyOn(Storage.prototype, 'setItem');
  return () => spy.mock.calls.filter(([key]) => key === TABS_KEY).length;
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('saving the open tabs', () => {
  it('a rename followed by a minute of agent and output changes writes once', () => {
    vi.useFakeTimers();
    const h = makeStore();
    const s = () => h.store.getState();
    const id = s().openLocalTab('work', { cwd: '/srv' });
    vi.advanceTimersByTime(800);
    const writes = tabsWrites();
    s().renameTab(id, 'renamed');
    const paneId = s().tabs[0].activePaneId;
    const states = ['working', 'waiting', 'done', 'idle'] as const;
    for (let second = 0; second < 60; second++) {
      s().setPane(id, paneId, { agentState: states[second % 4], status: 'connected', agentLastLine: `line ${second}` });
      vi.advanceTimersByTime(1000);
    }
    expect(writes()).toBe(1);
    expect((JSON.parse(localStorage.getItem(TABS_KEY)!) as SavedTab[])[0].title).toBe('renamed');
  });

  it('a burst of changes is written 800 ms after its first change, not pushed back by later ones', () => {
    vi.useFakeTimers();
    const h = makeStore();
    const writes = tabsWrites();
    h.store.getState().openLocalTab('a');
    vi.advanceTimersByTime(500);
    h.store.getState().openLocalTab('b');
    vi.advanceTimersByTime(299);
    expect(writes()).toBe(0);
    vi.advanceTimersByTime(1);
    expect(writes()).toBe(1);
    expect(JSON.parse(localStorage.getItem(TABS_KEY)!)).toHaveLength(2);
  });

  it('hiding the page saves a change that is younger than the delay', () => {
    vi.useFakeTimers();
    const h = makeStore();
    h.store.getState().openLocalTab('late');
    window.dispatchEvent(new Event('pagehide'));
    expect(JSON.parse(localStorage.getItem(TABS_KEY)!)[0].title).toBe('late');
  });

  it('keeps only what a restart can use', () => {
    const node = row(
      leaf('pane-1', { kind: 'ssh', serverId: 'web', password: 'hunter2', launchCwd: '/a', cwd: '/b', title: 'x' }),
      leaf('pane-2', { launchStartup: 'make', resumeOffer: { sessionId: 's1', cwd: '/c', at: 5 }, daemonSessionId: 'd1' }),
      0.3,
    );
    expect(JSON.parse(JSON.stringify(serializeLayout(node)))).toEqual({
      type: 'split',
      dir: 'row',
      ratio: 0.3,
      a: { type: 'pane', id: 'pane-1', kind: 'ssh', serverId: 'web', cwd: '/b' },
      b: { type: 'pane', id: 'pane-2', kind: 'local', startup: 'make', agent: { sessionId: 's1', cwd: '/c', at: 5 }, daemonSessionId: 'd1' },
    });
  });
});

const savedLocal = (id: string, extra: Record<string, unknown> = {}) => ({ type: 'pane', id, kind: 'local', ...extra });

describe('restoring at start', () => {
  const cases: {
    name: string;
    settings: Partial<Settings>;
    saved: unknown[];
    servers?: Server[];
    titles: string[];
    orphanSearch: boolean;
  }[] = [
    {
      name: 'no start-up mode and restoreSessions off: nothing at all',
      settings: { startupMode: '', restoreSessions: false },
      saved: [{ title: 'kept', layout: savedLocal('pane-3') }],
      titles: [],
      orphanSearch: false,
    },
    {
      name: 'restore: every saved tab, a split whose SSH entry is gone keeps its surviving pane',
      settings: { startupMode: 'restore' },
      saved: [
        { title: 'one', layout: savedLocal('pane-4', { cwd: '/x' }) },
        {
          title: 'two',
          titleManual: true,
          layout: { type: 'split', dir: 'row', ratio: 0.4, a: { type: 'pane', id: 'pane-5', kind: 'ssh', serverId: 'gone' }, b: savedLocal('pane-6') },
        },
        { title: 'only ssh', layout: { type: 'pane', id: 'pane-7', kind: 'ssh', serverId: 'gone' } },
      ],
      titles: ['one', 'two'],
      orphanSearch: true,
    },
    {
      name: 'pinned: linked tabs come back, a pinned entry already open there is not opened twice',
      settings: { startupMode: 'pinned', pinnedServers: ['web', 'local', 'db'] },
      servers: [ssh('web'), ssh('db')],
      saved: [
        { title: 'lead', layout: { type: 'pane', id: 'pane-8', kind: 'ssh', serverId: 'web' } },
        { title: 'sub', linkLeadPaneId: 'pane-8', layout: savedLocal('pane-9') },
        { title: 'plain', layout: savedLocal('pane-10') },
      ],
      titles: ['lead', 'sub', 'Local', 'db'],
      orphanSearch: true,
    },
    {
      name: 'the older flat form still opens',
      settings: { startupMode: 'restore' },
      servers: [ssh('web'), localEntry('proj', '/p')],
      saved: [
        { kind: 'ssh', serverId: 'web', title: 'prod' },
        { kind: 'local', serverId: 'proj', title: 'ignored' },
        { kind: 'local', title: 'scratch', cwd: '/tmp' },
        { kind: 'ssh', serverId: 'missing', title: 'skipped' },
      ],
      titles: ['prod', 'proj', 'scratch'],
      orphanSearch: true,
    },
  ];

  it.each(cases)('$name', async ({ settings, saved, servers, titles, orphanSearch }) => {
    vi.useFakeTimers();
    localStorage.setItem(TABS_KEY, JSON.stringify(saved));
    const h = makeStore({ load_config: configWith(settings, servers), daemon_sessions: () => [] });
    await h.store.getState().loadConfig();
    h.store.getState().restoreTabs();
    expect(h.store.getState().tabs.map((t) => t.title)).toEqual(titles);
    vi.advanceTimersByTime(3000);
    expect(h.named('daemon_sessions').length > 0).toBe(orphanSearch);
  });

  it('a restore saves once, at its end, and the last tab opened is active', async () => {
    const saved = [1, 2, 3].map((n) => ({ title: `t${n}`, layout: savedLocal(`pane-${20 + n}`) }));
    localStorage.setItem(TABS_KEY, JSON.stringify(saved));
    const h = makeStore({ load_config: configWith({ startupMode: 'restore' }) });
    await h.store.getState().loadConfig();
    vi.useFakeTimers();
    const writes = tabsWrites();
    h.store.getState().restoreTabs();
    vi.advanceTimersByTime(5000);
    expect(writes()).toBe(1);
    const tabs = h.store.getState().tabs;
    expect(h.store.getState().activeTabId).toBe(tabs[2].id);
    expect(tabs.map((t) => t.activePaneId)).toEqual(['pane-21', 'pane-22', 'pane-23']);
    // A later pane never takes a restored pane's id.
    const id = h.store.getState().openLocalTab('new');
    expect(firstPane(h.store.getState().tabs.find((t) => t.id === id)!.layout).id).not.toMatch(/^pane-2[123]$/);
  });

  it('a saved start-up command becomes an offer, an agent session only a resume offer', async () => {
    localStorage.setItem(
      TABS_KEY,
      JSON.stringify([
        { title: 'a', layout: savedLocal('pane-31', { cwd: '/w', startup: 'npm run dev' }) },
        { title: 'b', layout: savedLocal('pane-32', { cwd: '/w', startup: 'claude', agent: { sessionId: 'abc', cwd: '/w', at: 1 } }) },
      ]),
    );
    const h = makeStore({ load_config: configWith({ startupMode: 'restore' }) });
    await h.store.getState().loadConfig();
    h.store.getState().restoreTabs();
    const [a, b] = h.store.getState().tabs.map((t) => firstPane(t.layout));
    expect(a.startupOffer).toEqual({ cwd: '/w', cmd: 'npm run dev' });
    expect(a.launchStartup).toBeUndefined();
    expect(b.startupOffer).toBeUndefined();
    expect(b.resumeOffer).toEqual({ sessionId: 'abc', cwd: '/w', at: 1 });
    expect(h.store.getState().resumeCard).toBe(true);
  });

  it('unparsable saved tabs restore as none', async () => {
    localStorage.setItem(TABS_KEY, '{not json');
    const h = makeStore({ load_config: configWith({ startupMode: 'restore' }) });
    await h.store.getState().loadConfig();
    h.store.getState().restoreTabs();
    expect(h.store.getState().tabs).toEqual([]);
  });
});

describe('workspaces and links', () => {
  it('saving "Dev" replaces the workspace "dev" and takes the new letter case', () => {
    const h = makeStore();
    h.store.getState().openLocalTab('one');
    h.store.getState().saveWorkspace('dev');
    h.store.getState().openLocalTab('two');
    h.store.getState().saveWorkspace('  Dev ');
    const list = h.store.getState().workspaces;
    expect(list).toHaveLength(1);
    expect(list[0].name).toBe('Dev');
    expect((list[0].tabs as SavedTab[]).map((t) => t.title)).toEqual(['one', 'two']);
    expect(JSON.parse(localStorage.getItem('quorvane.workspaces')!)).toEqual(list);
  });

  it('opening a workspace replaces the open tabs and disconnects their sessions', () => {
    const h = makeStore();
    h.store.getState().openLocalTab('saved');
    h.store.getState().saveWorkspace('w');
    const id = h.store.getState().workspaces[0].id;
    const tabId = h.store.getState().openLocalTab('live');
    const paneId = h.store.getState().tabs.find((t) => t.id === tabId)!.activePaneId;
    h.store.getState().setPane(tabId, paneId, { sessionId: 'sess-1', status: 'connected' });
    h.store.getState().openWorkspace(id);
    expect(h.store.getState().tabs.map((t) => t.title)).toEqual(['saved']);
    expect(h.named('ssh_disconnect').map((c) => c.args.sessionId)).toContain('sess-1');
  });

  it('linking sets the sub tab link and lets both panes take part; unlinking the lead clears it', () => {
    const h = makeStore();
    const lead = h.store.getState().openLocalTab('lead');
    const sub = h.store.getState().openLocalTab('sub');
    expect(h.store.getState().linkTabs(lead, lead)).toBeNull();
    const info = h.store.getState().linkTabs(lead, sub);
    expect(info?.subTitle).toBe('sub');
    const tabs = h.store.getState().tabs;
    const leadPane = tabs[0].activePaneId;
    expect(tabs[1].link).toEqual({ leadPaneId: leadPane });
    expect(tabs.flatMap((t) => paneList(t.layout)).every((p) => p.coordAllow === true)).toBe(true);
    h.store.getState().unlinkTab(lead);
    expect(h.store.getState().tabs[1].link).toBeUndefined();
  });
});
