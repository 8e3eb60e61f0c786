// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import type { Tab } from '../../src/model';
import { useStore } from '../../src/store';
import { aggregateState, dotClass, needsAttention, partners, pinKeyOf } from '../../src/tabs';
import { leaf, row } from '../layout/fixtures';

const tab = (id: string, layout: Tab['layout'], extra: Partial<Tab> = {}): Tab => ({
  id,
  title: id,
  layout,
  activePaneId: layout.type === 'pane' ? layout.pane.id : 'x',
  ...extra,
});

beforeEach(() =>
  useStore.setState({ servers: [{ id: 'web', kind: 'ssh', name: 'web', host: 'h', port: 22, user: 'u', auth: 'key' }] }),
);

describe('a tab at a glance', () => {
  it.each([
    [['idle', 'done'], 'done'],
    [['working', 'waiting'], 'waiting'],
    [['waiting', 'stalled'], 'stalled'],
    [['idle', 'idle'], 'idle'],
  ] as const)('panes %j show %s', (states, shown) => {
    const t = tab('t', row(leaf('a', { agentState: states[0] }), leaf('b', { agentState: states[1] })));
    expect(aggregateState(t)).toBe(shown);
    expect(dotClass(t)).toBe(`agent-${shown}`);
  });

  it('without a connected pane the dot shows the active pane status and asks no attention', () => {
    const t = tab('t', leaf('a', { status: 'error', agentState: 'waiting' }));
    expect(dotClass(t)).toBe('error');
    expect(needsAttention(t)).toBe(false);
  });

  it.each([
    ['a local tab', tab('t', leaf('a')), 'local'],
    ['a saved SSH entry', tab('t', leaf('a', { kind: 'ssh', serverId: 'web' })), 'web'],
    ['an unsaved SSH entry', tab('t', leaf('a', { kind: 'ssh', serverId: 'adhoc-1' })), null],
    ['a tab opened by coordination', tab('t', leaf('a'), { coord: { leadPaneId: 'z' } }), null],
  ])('the pin key of %s', (_name, t, key) => {
    expect(pinKeyOf(t)).toBe(key);
  });

  it('partners are the lead tab of a link and the tabs linked to this one', () => {
    const lead = tab('lead', leaf('L'));
    const sub = tab('sub', leaf('S'), { link: { leadPaneId: 'L' } });
    const other = tab('other', leaf('O'));
    const tabs = [lead, sub, other];
    expect(partners(sub, tabs).map((t) => t.id)).toEqual(['lead']);
    expect(partners(lead, tabs).map((t) => t.id)).toEqual(['sub']);
    expect(partners(other, tabs)).toEqual([]);
  });
});
