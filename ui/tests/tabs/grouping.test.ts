import { describe, expect, it } from 'vitest';
import type { Server, Tab } from '../../src/model';
import { groupTabs, normalizeFolder } from '../../src/tabs/grouping';
import { leaf } from '../layout/fixtures';

const labels = { other: 'Other', local: 'Local' };
const tab = (id: string, pane: Parameters<typeof leaf>[1]): Tab => ({ id, title: id, layout: leaf(`p-${id}`, pane), activePaneId: `p-${id}` });
const web: Server = { id: 'web', kind: 'ssh', name: 'Web', host: 'web.example', port: 22, user: 'me', auth: 'key', color: '#f00' };

describe('tab groups', () => {
  it.each([
    ['C:\\Work\\', 'c:/work'],
    ['c:/Work/', 'c:/work'],
    ['/home/Me/', '/home/Me'],
  ])('%s is the folder %s', (input, out) => {
    expect(normalizeFolder(input)).toBe(out);
  });

  it('by host: local folders that differ only in spelling share a group; SSH tabs group by entry', () => {
    const tabs = [
      tab('a', { cwd: 'C:\\Work\\' }),
      tab('b', { kind: 'ssh', serverId: 'web', host: 'web.example' }),
      tab('c', { launchCwd: 'c:/work' }),
      tab('d', {}),
      tab('e', { kind: 'ssh', serverId: 'web', host: 'web.example' }),
    ];
    const groups = groupTabs(tabs, 'host', [web], labels);
    expect(groups.map((g) => [g.key, g.label, g.color, g.tabs.map((t) => t.id)])).toEqual([
      ['ld:c:/work', 'Work', undefined, ['a', 'c']],
      ['s:web', 'Web', '#f00', ['b', 'e']],
      ['local', 'Local', undefined, ['d']],
    ]);
  });

  it('by project: the folder decides, tabs without one are "Other"', () => {
    const tabs = [tab('a', { kind: 'ssh', serverId: 'web', cwd: '/srv/app' }), tab('b', {}), tab('c', { launchCwd: '/srv/app/' })];
    const groups = groupTabs(tabs, 'project', [web], labels);
    expect(groups.map((g) => [g.key, g.label, g.tabs.map((t) => t.id)])).toEqual([
      ['d:/srv/app', 'app', ['a', 'c']],
      ['other', 'Other', ['b']],
    ]);
  });
});
