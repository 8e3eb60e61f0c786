import { describe, expect, it } from 'vitest';
import { entrySize, isDrag, joinPath, newFolderName, parentFolder, renameTarget } from '../../src/rightPanel/files';
import { agentRows } from '../../src/rightPanel/agentRows';
import { panelHosts } from '../../src/rightPanel/hosts';
import { agentResumeCommand, agentResumeCommandLine, baseName, folderKey } from '../../src/rightPanel';
import { filterSessions, groupSessions, pageGroups, SESSIONS_PAGE } from '../../src/rightPanel/sessionList';
import type { AgentSession } from '../../src/rightPanel/sessionRecord';
import type { Pane, Server, Tab } from '../../src/model';

describe('POSIX paths of the file view', () => {
  it.each([
    { path: '/home/a', parent: '/home' },
    { path: '/home', parent: '/' },
    { path: '/home/a/', parent: '/home' },
    { path: '/', parent: '/' },
    { path: '', parent: '' },
    { path: 'a/b', parent: 'a' },
    { path: 'docs', parent: '/' },
    { path: '/srv/back\\slash', parent: '/srv' },
    { path: '/srv/x\\y/z', parent: '/srv/x\\y' },
  ])('parentFolder($path) = $parent', ({ path, parent }) => {
    expect(parentFolder(path)).toBe(parent);
  });

  it.each([
    { folder: '/home/a', name: 'b', want: '/home/a/b' },
    { folder: '/home/a//', name: 'b', want: '/home/a/b' },
    { folder: '/', name: 'etc', want: '/etc' },
    { folder: '/data\\set', name: 'x', want: '/data\\set/x' },
  ])('joinPath($folder, $name) = $want', ({ folder, name, want }) => {
    expect(joinPath(folder, name)).toBe(want);
  });

  it.each([
    { taken: [], want: 'New folder' },
    { taken: ['New folder'], want: 'New folder 2' },
    { taken: ['New folder', 'New folder 2'], want: 'New folder 3' },
    { taken: ['New folder', 'New folder 3'], want: 'New folder 2' },
  ])('a new folder beside $taken is $want', ({ taken, want }) => {
    expect(newFolderName('New folder', taken)).toBe(want);
  });

  it.each([
    { typed: 'b.txt', want: '/w/b.txt' },
    { typed: '  b.txt ', want: '/w/b.txt' },
    { typed: 'a.txt', want: null },
    { typed: '   ', want: null },
    { typed: 'a/b', want: null },
    { typed: 'a\\b', want: null },
  ])('renaming /w/a.txt to "$typed" gives $want', ({ typed, want }) => {
    expect(renameTarget('/w/a.txt', 'a.txt', typed)).toBe(want);
  });

  it.each([
    { bytes: 0, want: '0B' },
    { bytes: 1023, want: '1023B' },
    { bytes: 1536, want: '2K' },
    { bytes: 1_048_575, want: '1024K' },
    { bytes: 1_048_576, want: '1.0M' },
    { bytes: 5_500_000, want: '5.2M' },
  ])('size $bytes shows as $want', ({ bytes, want }) => {
    expect(entrySize(bytes)).toBe(want);
  });

  it('a press that moves 5 px is a click; past 8 px across plus down is a drag', () => {
    expect(isDrag({ x: 0, y: 0 }, { x: 3, y: 2 })).toBe(false);
    expect(isDrag({ x: 0, y: 0 }, { x: 4, y: 4 })).toBe(false);
    expect(isDrag({ x: 0, y: 0 }, { x: 5, y: 4 })).toBe(true);
  });
});

const session = (n: number, cwd: string | null, agent = 'claude'): AgentSession => ({
  sessionId: `session-${n}`,
  agent,
  title: `task ${n}`,
  cwd,
  mtimeMs: 0,
  path: `/logs/${n}.jsonl`,
});

describe('the sessions list', () => {
  // 45 sessions in three folders of 10, 15 and 20, newest first.
  const sessions = [
    ...Array.from({ length: 10 }, (_, i) => session(i, '/w/a')),
    ...Array.from({ length: 15 }, (_, i) => session(10 + i, '/w/b')),
    ...Array.from({ length: 20 }, (_, i) => session(25 + i, '/w/c')),
  ];
  const groups = groupSessions(sessions);
  const shape = (collapsed: string[], shown = SESSIONS_PAGE) => {
    const page = pageGroups(groups, shown, new Set(collapsed));
    return { groups: page.groups.map((g) => `${g.group.label}:${g.collapsed ? 'shut' : g.sessions.length}`), rest: page.rest };
  };

  it.each([
    { name: 'first page', collapsed: [], shown: 20, want: { groups: ['a:10', 'b:10'], rest: 25 } },
    { name: 'second page', collapsed: [], shown: 40, want: { groups: ['a:10', 'b:15', 'c:15'], rest: 5 } },
    { name: 'all shown', collapsed: [], shown: 60, want: { groups: ['a:10', 'b:15', 'c:20'], rest: 0 } },
    { name: 'a collapsed group spends nothing', collapsed: ['/w/a'], shown: 20, want: { groups: ['a:shut', 'b:15', 'c:5'], rest: 25 } },
    { name: 'budget used up leaves later groups out', collapsed: ['/w/c'], shown: 10, want: { groups: ['a:10'], rest: 35 } },
    { name: 'every group collapsed', collapsed: ['/w/a', '/w/b', '/w/c'], shown: 20, want: { groups: ['a:shut', 'b:shut', 'c:shut'], rest: 25 } },
  ])('$name', ({ collapsed, shown, want }) => {
    expect(shape(collapsed, shown)).toEqual(want);
  });

  it('groups by folder key, sessions without a folder under "?"', () => {
    const g = groupSessions([session(1, '/w/a/'), session(2, null), session(3, '/w/a'), session(4, '/W/a')]);
    expect(g.map((x) => [x.key, x.label, x.sessions.length])).toEqual([
      ['/w/a', 'a', 2],
      ['?', '?', 1],
      ['/W/a', 'a', 1],
    ]);
  });

  it('the folder scope compares folders case-sensitively and drops sessions without one', () => {
    const list = [session(1, '/home/a/'), session(2, '/Home/a'), session(3, null)];
    expect(filterSessions(list, { search: '', scopeFolder: '/home/a' }).map((s) => s.sessionId)).toEqual(['session-1']);
    expect(filterSessions(list, { search: 'HOME', scopeFolder: null }).map((s) => s.sessionId)).toEqual(['session-1', 'session-2']);
  });
});

describe('resume commands', () => {
  it.each([
    { name: 'claude', s: { sessionId: 'abc-123', agent: 'claude' }, want: 'claude --resume abc-123' },
    { name: 'codex', s: { sessionId: 'abc-123', agent: 'codex' }, want: 'codex resume abc-123' },
    { name: 'gemini', s: { sessionId: 'abc.123', agent: 'gemini' }, want: 'gemini --resume abc.123' },
    { name: 'unknown agent resumes as claude', s: { sessionId: 'abc_123', agent: 'aider' }, want: 'claude --resume abc_123' },
    { name: 'three characters', s: { sessionId: 'abc', agent: 'claude' }, want: null },
    { name: 'leading dash', s: { sessionId: '-abcdef', agent: 'claude' }, want: null },
    { name: 'shell characters', s: { sessionId: 'abcdef;rm', agent: 'claude' }, want: null },
  ])('$name', ({ s, want }) => {
    expect(agentResumeCommand(s)).toBe(want);
  });

  it.each([
    { cwd: "/w/it's here", shell: 'posix' as const, want: "cd '/w/it'\\''s here' && claude --resume abc-123" },
    { cwd: "/w/it's", shell: 'powershell' as const, want: "cd '/w/it''s'; claude --resume abc-123" },
    { cwd: '/w/$(reboot)', shell: 'posix' as const, want: "cd '/w/$(reboot)' && claude --resume abc-123" },
    { cwd: '/w/a\nb', shell: 'posix' as const, want: 'claude --resume abc-123' },
    { cwd: null, shell: 'posix' as const, want: 'claude --resume abc-123' },
  ])('the line for cwd $cwd in $shell', ({ cwd, shell, want }) => {
    expect(agentResumeCommandLine({ sessionId: 'abc-123', agent: 'claude', cwd }, shell)).toBe(want);
  });

  it('a bad id gives an empty line', () => {
    expect(agentResumeCommandLine({ sessionId: 'x', agent: 'claude', cwd: '/w' }, 'posix')).toBe('');
  });

  it.each([
    { path: '/home/me/proj/', base: 'proj', key: '/home/me/proj' },
    { path: '/', base: '/', key: '' },
    { path: 'a\\b', base: 'a\\b', key: 'a\\b' },
  ])('baseName and folderKey of $path', ({ path, base, key }) => {
    expect(baseName(path)).toBe(base);
    expect(folderKey(path)).toBe(key);
  });
});

describe('the agents list', () => {
  const pane = (id: string, patch: Partial<Pane>): Pane => ({ id, kind: 'local', title: id, status: 'connected', ...patch });
  const tab = (id: string, panes: Pane[]): Tab => ({
    id,
    title: id,
    activePaneId: panes[0].id,
    layout:
      panes.length === 1
        ? { type: 'pane', pane: panes[0] }
        : { type: 'split', id: `${id}-s`, dir: 'row', ratio: 0.5, a: { type: 'pane', pane: panes[0] }, b: { type: 'pane', pane: panes[1] } },
  });

  it('lists connected agent panes, most urgent first, ties in tab order', () => {
    const tabs = [
      tab('t1', [pane('idle', { sawAgent: true }), pane('work1', { agentState: 'working' })]),
      tab('t2', [pane('shell', {}), pane('wait', { agentState: 'waiting' })]),
      tab('t3', [pane('closed', { status: 'closed', agentState: 'waiting' }), pane('work2', { agentState: 'working' })]),
      tab('t4', [pane('stall', { agentState: 'stalled' })]),
    ];
    expect(agentRows(tabs).map((r) => `${r.pane.id}:${r.state}`)).toEqual(['wait:waiting', 'stall:stalled', 'work1:working', 'work2:working', 'idle:idle']);
  });
});

describe('the hosts of the panel', () => {
  const server = (id: string, kind: 'ssh' | 'local', name: string): Server => ({ id, kind, name, host: `${id}.example` }) as Server;
  const sshTab = (serverId: string, status: Pane['status']): Tab => ({
    id: `t-${serverId}-${status}`,
    title: serverId,
    activePaneId: 'p',
    layout: { type: 'pane', pane: { id: 'p', kind: 'ssh', serverId, title: serverId, status } },
  });
  const servers = [server('b', 'ssh', ''), server('a', 'ssh', 'Alpha'), server('l', 'local', 'Local entry')];

  it.each([
    { name: 'no connected pane', tabs: [sshTab('a', 'closed')], want: ['Local'] },
    { name: 'connected servers in saved order, unnamed by host', tabs: [sshTab('a', 'connected'), sshTab('b', 'connected')], want: ['Local', 'b.example', 'Alpha'] },
    { name: 'one connected pane of several is enough', tabs: [sshTab('a', 'error'), sshTab('a', 'connected')], want: ['Local', 'Alpha'] },
    { name: 'a local entry is never a host', tabs: [sshTab('l', 'connected')], want: ['Local'] },
  ])('$name', ({ tabs, want }) => {
    expect(panelHosts(servers, tabs, 'Local').map((h) => h.label)).toEqual(want);
  });
});
