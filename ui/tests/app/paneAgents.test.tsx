// @vitest-environment jsdom
// Which agent runs in each local pane is asked of the back end when a pane is new and after it
// printed something, never while the window sits quiet.
import { act, createElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PANE_AGENTS_POLL_MS, usePaneAgents } from '../../src/app/effects';
import { deliverForTests, type Json } from '../../src/bridge/transport';
import type { Pane } from '../../src/model';
import { useStore } from '../../src/store';
import { recordedPage } from '../recordedPage';

const page = recordedPage();

const localPane = (id: string, sessionId: string): Pane => ({ id, kind: 'local', title: id, status: 'connected', sessionId });
const asked = () => page.sent.filter((s) => s.cmd === 'pane_agents').map((s) => (s.args as { sessionIds: string[] }).sessionIds);
const printed = (sessionId: string) => act(async () => deliverForTests({ event: 'ssh-data', payload: { sessionId, b64: 'eA==' } }));
const beat = () => act(async () => void (await vi.advanceTimersByTimeAsync(PANE_AGENTS_POLL_MS)));
const shownPane = () => {
  const layout = useStore.getState().tabs[0].layout;
  return layout.type === 'pane' ? layout.pane : undefined;
};

function Probe() {
  usePaneAgents();
  return null;
}

describe('the agent look of local panes', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('asks about a new pane, then only after output, and again after a failed answer', async () => {
    useStore.setState({ tabs: [{ id: 't', title: 't', layout: { type: 'pane', pane: localPane('p1', 's1') }, activePaneId: 'p1' }], activeTabId: 't' });
    page.answers.pane_agents = () => ({ s1: 'codex' }) as Json;
    await act(async () => page.root.render(createElement(Probe)));
    expect(asked()).toEqual([['s1']]);
    await act(async () => undefined);
    expect(shownPane()?.agentProc).toBe('codex');

    for (let i = 0; i < 3; i++) await beat();
    expect(asked()).toEqual([['s1']]);

    await printed('s1');
    // Output from a session no local pane shows asks about nothing.
    await printed('remote-1');
    page.answers.pane_agents = () => ({}) as Json;
    await beat();
    expect(asked()).toEqual([['s1'], ['s1']]);
    expect(shownPane()?.agentProc).toBeUndefined();

    await printed('s1');
    page.answers.pane_agents = () => {
      throw 'the back end is gone';
    };
    await beat();
    await beat();
    expect(asked()).toEqual([['s1'], ['s1'], ['s1'], ['s1']]);
  });
});
