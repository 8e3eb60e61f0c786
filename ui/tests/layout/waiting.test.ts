import { describe, expect, it } from 'vitest';
import { nextWaitingPane } from '../../src/layout';
import type { Pane, Tab } from '../../src/model';
import { leaf, row } from './fixtures';

const tabs = (panes: Record<string, Partial<Pane>>): Tab[] => {
  const ids = Object.keys(panes);
  return ids.map((id) => ({ id: `t-${id}`, title: id, layout: leaf(id, panes[id]), activePaneId: id }));
};

function cycle(ts: Tab[], start: string | null, steps: number): string[] {
  const seen: string[] = [];
  let active = start;
  for (let i = 0; i < steps; i++) {
    const next = nextWaitingPane(ts, active);
    if (!next) break;
    seen.push(next.paneId);
    active = next.tabId;
  }
  return seen;
}

describe('gotoWaitingPane cycling', () => {
  it.each([
    {
      name: 'two waiting panes alternate, oldest first, the stalled one ignored',
      panes: {
        a: { agentState: 'waiting', agentStateAt: 20 },
        b: { agentState: 'stalled', agentStateAt: 1 },
        c: { agentState: 'waiting', agentStateAt: 10 },
      },
      want: ['c', 'a', 'c', 'a'],
    },
    {
      name: 'only stalled panes cycle through those',
      panes: { a: { agentState: 'stalled' }, b: { agentState: 'stalled' }, c: { agentState: 'idle' } },
      want: ['a', 'b', 'a', 'b'],
    },
    {
      name: 'waiting panes that are not connected are ignored',
      panes: { a: { agentState: 'waiting', status: 'closed' }, b: { agentState: 'waiting' } },
      want: ['b', 'b'],
    },
    { name: 'nothing waits', panes: { a: { agentState: 'idle' } }, want: [] },
  ] as const)('$name', ({ panes, want }) => {
    expect(cycle(tabs(panes as Record<string, Partial<Pane>>), null, want.length || 1)).toEqual(want);
  });

  it('walks panes inside a split in layout order', () => {
    const ts: Tab[] = [
      { id: 't', title: '', activePaneId: 'x', layout: row(leaf('x', { agentState: 'waiting' }), leaf('y', { agentState: 'waiting' })) },
    ];
    expect(nextWaitingPane(ts, 't')).toEqual({ tabId: 't', paneId: 'y' });
  });
});
