import { describe, expect, it } from 'vitest';
import { createBudgetWatch } from '../../src/usage/budget';
import { formatTokens, subtractUsage, ZERO_USAGE } from '../../src/usage/figures';
import { groupRows, remoteGroups, scanRemote, type CachedGroup } from '../../src/usage/remote';
import type { Server } from '../../src/model';
import { pane, tab } from '../agents/harness';

describe('usage figures', () => {
  it.each([
    [1_234_567, '1.2M'],
    [1_000_000, '1.0M'],
    [999_999, '1000.0k'],
    [1_000, '1.0k'],
    [999, '999'],
    [0, '0'],
  ])('formatTokens(%d) is %s', (n, text) => expect(formatTokens(n)).toBe(text));

  it('a difference never goes below zero', () => {
    const a = { ...ZERO_USAGE, input: 5, costUsd: 1 };
    const b = { ...ZERO_USAGE, input: 9, costUsd: 0.25 };
    expect(subtractUsage(a, b)).toEqual({ ...ZERO_USAGE, input: 0, costUsd: 0.75 });
  });
});

describe('budget alerts', () => {
  it('alert once per level climbed, and again after a fall', () => {
    const watch = createBudgetWatch();
    const at = (spent: number) => watch([{ key: 'all', what: 'Everything', spent, cap: 10 }]).map((a) => a.level);
    expect([at(8), at(9.5), at(10), at(10.5), at(7), at(8)]).toEqual([[1], [], [2], [], [], [1]]);
  });

  it('a budget of zero never alerts; a spending already over alerts once after start', () => {
    const watch = createBudgetWatch();
    expect(watch([{ key: 'all', what: 'x', spent: 50, cap: 0 }])).toEqual([]);
    expect(watch([{ key: '/p', what: '/p', spent: 50, cap: 20 }]).map((a) => a.level)).toEqual([2]);
  });
});

const server = (over: Partial<Server>): Server =>
  ({ kind: 'ssh', name: '', host: 'Box.example', port: 22, user: 'Me', auth: 'agent', ...over }) as Server;

describe('remote usage', () => {
  const withFolder = server({ id: 'a', name: 'app', cwd: '/srv/app/ ' });
  const bare = server({ id: 'b', name: 'box', host: 'box.example', user: 'me', port: 0 });
  const other = server({ id: 'c', host: 'other.example' });
  const tabs = [
    tab('1', pane({ id: 'p1', serverId: 'a' })),
    tab('2', pane({ id: 'p2', serverId: 'b' })),
    tab('3', pane({ id: 'p3', serverId: 'c', status: 'closed' })),
    tab('4', pane({ id: 'p4', serverId: 'gone' })),
  ];

  it('one scan per account and host; what lies outside the folder goes to the server without one', () => {
    const groups = remoteGroups(tabs, [withFolder, bare, other]);
    expect(groups.map((g) => [g.key, g.servers.map((s) => s.id)])).toEqual([['me@box.example:22', ['a', 'b']]]);
    const total = { ...ZERO_USAGE, costUsd: 3, input: 300 };
    const inApp = { ...ZERO_USAGE, costUsd: 1, input: 100 };
    const rows = groupRows(groups[0], { total, byProject: [inApp] });
    expect(rows).toEqual([
      { key: 'a', name: 'app', folder: '/srv/app', usage: inApp },
      { key: 'b', name: 'box', folder: 'box.example', usage: { ...ZERO_USAGE, costUsd: 2, input: 200 } },
    ]);
  });

  it('without a server lacking a folder, the rest is an "other folders" row; nothing left gives no row', () => {
    const group = { key: 'me@h:22', servers: [server({ id: 'a', host: 'h', cwd: '/x' })] };
    const part = { ...ZERO_USAGE, costUsd: 1 };
    expect(groupRows(group, { total: { ...part, costUsd: 1.5 }, byProject: [part] }).at(-1)).toMatchObject({ key: 'me@h:22:rest', rest: true });
    expect(groupRows(group, { total: { ...part, costUsd: 1.004 }, byProject: [part] })).toHaveLength(1);
  });

  it('asks the next server of a group when one fails, and keeps the cached rows when all fail', async () => {
    const groups = remoteGroups(tabs, [withFolder, bare]);
    const asked: string[] = [];
    const report = { total: { ...ZERO_USAGE, costUsd: 1 }, byProject: [{ ...ZERO_USAGE, costUsd: 1 }] };
    const first = await scanRemote(groups, new Map(), async (id) => {
      asked.push(id);
      if (id === 'a') throw 'no route';
      return report;
    }, () => false);
    expect(asked).toEqual(['a', 'b']);
    const held = first!.get('me@box.example:22') as CachedGroup;
    const second = await scanRemote(groups, first!, async () => Promise.reject('down'), () => false);
    expect(second!.get('me@box.example:22')).toBe(held);
    expect(await scanRemote([], first!, async () => report, () => false)).toEqual(new Map());
  });
});
