// @vitest-environment jsdom
import { act, createElement } from 'react';
import { beforeEach, describe, expect, it } from 'vitest';
import { deliverForTests, invoke, type Json } from '../../src/bridge/transport';
import { useCoordEvents } from '../../src/coord';
import { useApprovals } from '../../src/coord/approvals';
import type { Pane, Tab } from '../../src/model';
import { paneList } from '../../src/layout';
import { connectStore, useStore } from '../../src/store';
import { recordedPage } from '../recordedPage';

const page = recordedPage();

function Probe() {
  useCoordEvents();
  return null;
}

const pane = (id: string, sessionId: string): Pane => ({ id, kind: 'local', title: id, status: 'connected', sessionId });
const tab = (id: string, p: Pane): Tab => ({ id, title: id, layout: { type: 'pane', pane: p }, activePaneId: p.id });
const panes = () => useStore.getState().tabs.flatMap((t) => paneList(t.layout));
const deliver = (event: string, payload: Json) => act(() => deliverForTests({ event, payload }));

beforeEach(async () => {
  connectStore((cmd, args) => invoke(cmd, args as Json), () => undefined);
  useStore.setState({ locale: 'en', tabs: [tab('t1', pane('a', 's-a')), tab('t2', pane('b', 's-b'))], coordLog: [] });
  useApprovals.setState({ queue: [] });
  await act(async () => page.root.render(createElement(Probe)));
});

describe('coordination events', () => {
  it('queues a prompt on the pane of the session, and only there', () => {
    deliver('coord-queue', { sessionId: 's-b', text: 'next' });
    deliver('coord-queue', { sessionId: 'nobody', text: 'lost' });
    expect(panes().map((p) => p.queuedPrompt)).toEqual([undefined, 'next']);
  });

  it('closes the pane the service names, without asking', () => {
    deliver('coord-close', { sessionId: 's-a' });
    expect(panes().map((p) => p.id)).toEqual(['b']);
  });

  it('keeps the activity and queues approvals that carry a request id', () => {
    deliver('coord-activity', { op: 'prompt', ok: true, extra: 1 });
    expect(useStore.getState().coordLog).toEqual([{ op: 'prompt', ok: true, extra: 1 }]);
    deliver('coord-approve', { op: 'close', name: 'a' });
    deliver('coord-approve', { reqId: 'ap3', op: 'close', name: 'a' });
    expect(useApprovals.getState().queue.map((r) => r.reqId)).toEqual(['ap3']);
  });

  it('takes down the prompt of an agent that went away, unanswered', () => {
    deliver('coord-approve', { reqId: 'jn1', op: 'join', sessionId: 's-a' });
    deliver('coord-approve', { reqId: 'ap2', op: 'close', name: 'b', from: 's-a' });
    deliver('coord-approve-dropped', { reqId: 'jn1' });
    expect(useApprovals.getState().queue.map((r) => [r.reqId, r.from])).toEqual([['ap2', 's-a']]);
    expect(page.sent.map((s) => s.cmd)).not.toContain('coord_approved');
  });
});
