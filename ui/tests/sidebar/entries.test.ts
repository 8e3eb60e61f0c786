import { describe, expect, it } from 'vitest';
import type { Server, Tab } from '../../src/model';
import {
  duplicateEntry,
  entryStatuses,
  listView,
  quickConnectEntry,
  quickConnectTarget,
} from '../../src/sidebar/entries';
import { leaf, row } from '../layout/fixtures';

const srv = (id: string, extra: Partial<Server> = {}): Server => ({
  id,
  kind: 'ssh',
  name: id,
  host: `${id}.example`,
  port: 22,
  user: 'u',
  auth: 'key',
  ...extra,
});

const tab = (id: string, layout: Tab['layout']): Tab => ({ id, title: id, layout, activePaneId: 'x' });

describe('quick connect', () => {
  it.each([
    { text: 'bob@h:2222', want: { user: 'bob', host: 'h', port: 2222 } },
    { text: '  bob@h  ', want: { user: 'bob', host: 'h', port: 22 } },
    { text: 'bob@h:99999', want: { user: 'bob', host: 'h', port: 99999 } },
    { text: 'a@b@c', want: null },
    { text: 'bob@h:22x', want: null },
    { text: 'bob@h:', want: null },
    { text: 'bob h@x', want: null },
    { text: 'bob', want: null },
  ])('$text', ({ text, want }) => {
    expect(quickConnectTarget(text)).toEqual(want);
  });

  it('each click builds an entry of its own, unsaved and asking for a password', () => {
    const target = { user: 'bob', host: 'h', port: 2222 };
    const [a, b] = [quickConnectEntry(target, 1), quickConnectEntry(target, 2)];
    expect([a.id, b.id]).toEqual(['adhoc-1-h', 'adhoc-2-h']);
    expect(a).toMatchObject({ kind: 'ssh', name: 'bob@h', port: 2222, auth: 'password', applyQuorPreset: true });
  });
});

describe('list order and groups', () => {
  const servers = [
    srv('w1', { folder: 'Work' }),
    srv('loose', { tags: ['Prod'] }),
    srv('o1', { folder: 'Orphan' }),
    srv('w2', { folder: 'Work' }),
    srv('l1', { kind: 'local', name: '', host: '', path: '/home/me/proj' }),
  ];
  const folders = ['Empty', 'Work'];

  it('without a search: ungrouped first, then every listed group, empty ones too, then groups only entries use', () => {
    const v = listView(servers, folders, '');
    expect(v.ungrouped.map((s) => s.id)).toEqual(['loose', 'l1']);
    expect(v.groups.map((g) => [g.name, g.entries.map((s) => s.id)])).toEqual([
      ['Empty', []],
      ['Work', ['w1', 'w2']],
      ['Orphan', ['o1']],
    ]);
    expect(v.count).toBe(5);
  });

  it.each([
    { name: 'by name', q: 'W2', ids: ['w2'], groups: ['Work'] },
    { name: 'by host', q: 'o1.example', ids: ['o1'], groups: ['Orphan'] },
    { name: 'by tag, ignoring case', q: ' prod ', ids: ['loose'], groups: [] },
    { name: 'by path', q: 'proj', ids: ['l1'], groups: [] },
    { name: 'nothing', q: 'zzz', ids: [], groups: [] },
  ])('searching $name keeps only groups with a match', ({ q, ids, groups }) => {
    const v = listView(servers, folders, q);
    expect([...v.ungrouped, ...v.groups.flatMap((g) => g.entries)].map((s) => s.id)).toEqual(ids);
    expect(v.groups.map((g) => g.name)).toEqual(groups);
    expect(v.count).toBe(ids.length);
  });
});

describe('entry state from the panes', () => {
  const ssh = (id: string, serverId: string, status: 'connected' | 'connecting' | 'error', agentState?: string) =>
    leaf(id, { kind: 'ssh', serverId, status, ...(agentState ? { agentState: agentState as never } : {}) });

  it.each([
    { name: 'any connected pane wins', panes: [ssh('a', 's', 'connecting'), ssh('b', 's', 'connected')], want: { connection: 'connected', agent: null } },
    { name: 'connecting beats error', panes: [ssh('a', 's', 'error'), ssh('b', 's', 'connecting')], want: { connection: 'connecting', agent: null } },
    { name: 'highest agent rank among connected panes', panes: [ssh('a', 's', 'connected', 'working'), ssh('b', 's', 'connected', 'stalled'), ssh('c', 's', 'connected', 'waiting')], want: { connection: 'connected', agent: 'stalled' } },
    { name: 'an agent in a pane not connected does not count', panes: [ssh('a', 's', 'connecting', 'waiting'), ssh('b', 's', 'connected', 'idle')], want: { connection: 'connected', agent: null } },
  ])('$name', ({ panes, want }) => {
    const tabs = [tab('t1', panes.length > 1 ? row(panes[0], panes[1]) : panes[0])];
    if (panes[2]) tabs.push(tab('t2', panes[2]));
    expect(entryStatuses(tabs).get('s')).toEqual(want);
  });

  it('an entry without panes has no status of its own', () => {
    expect(entryStatuses([tab('t', leaf('a'))]).has('s')).toBe(false);
  });
});

describe('duplicate', () => {
  it.each([
    { name: 'named', entry: srv('a', { name: 'prod' }), want: 'prod (copy)' },
    { name: 'no name: the host', entry: srv('a', { name: '' }), want: 'a.example (copy)' },
    { name: 'local without name: the folder', entry: srv('a', { kind: 'local', name: '', host: '', path: '/home/me/proj//' }), want: 'proj (copy)' },
  ])('$name', ({ entry, want }) => {
    expect(duplicateEntry(entry, ' (copy)').name).toBe(want);
  });

  it('has an empty id and lists of its own', () => {
    const original = srv('a', { tags: ['x'], forwards: [{ localPort: 1, remoteHost: 'h', remotePort: 2 }] });
    const copy = duplicateEntry(original, ' (copy)');
    copy.tags!.push('y');
    copy.forwards![0].localPort = 9;
    expect(copy.id).toBe('');
    expect(original.tags).toEqual(['x']);
    expect(original.forwards![0].localPort).toBe(1);
  });
});
