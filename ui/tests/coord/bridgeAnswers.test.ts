import type { Terminal } from '@xterm/xterm';
import { describe, expect, it, vi } from 'vitest';
import { bridgeReplyLine, parseBridgeKeyRequest, parseBridgeRequest } from '../../src/coord';
import { installOscHandlers, type OscContext } from '../../src/terminal/oscHandlers';

type Handler = (payload: string) => boolean;

const MAC = 'c0ffee'.repeat(10) + 'abcd';
const body = (request: Record<string, unknown>) => Buffer.from(JSON.stringify(request)).toString('base64');
const signed = (id: string, request: Record<string, unknown>) => `qv-req;${id};${body(request)};${MAC}`;

// A pane whose terminal hands its OSC 9998 payloads to the handlers, and records the commands.
// `dispatched` is what the back end answers to coord_dispatch (an Error: the call fails).
function pane(serverId: string | undefined, dispatched: Record<string, unknown> | Error = { ok: true, display: 'pong', silent: false }) {
  const handlers = new Map<number, Handler>();
  const term = {
    parser: {
      registerOscHandler: (n: number, h: Handler) => {
        handlers.set(n, h);
        return { dispose() {} };
      },
      registerEscHandler: () => ({ dispose() {} }),
    },
  } as unknown as Terminal;
  const calls: [string, Record<string, unknown>][] = [];
  const invoke = vi.fn(async (cmd: string, args: unknown) => {
    calls.push([cmd, args as Record<string, unknown>]);
    if (cmd !== 'coord_dispatch') return null;
    if (dispatched instanceof Error) throw dispatched;
    return dispatched;
  });
  const ctx = {
    marks: null,  // bridge requests set no marks
    invoke,
    bridge: { parseBridgeKeyRequest, parseBridgeRequest, bridgeReplyLine },
    currentCwd: () => undefined,
    setCwd() {},
    setTmuxMissing() {},
    hookMessage() {},
    copyToClipboard() {},
    currentSession: () => 's1',
    sshServerId: () => serverId,
  } as unknown as OscContext;
  installOscHandlers(term, ctx);
  const osc = (payload: string) => handlers.get(9998)!(payload);
  const settled = () => new Promise((r) => setTimeout(r, 0));
  return { calls, osc, settled, commands: () => calls.map(([cmd]) => cmd) };
}

describe('answers to bridge requests', () => {
  it('hands the signed request to the back end as sent, and writes the reply file', async () => {
    const p = pane('srv');
    expect(p.osc(signed('r1', { op: 'ping', reply: 'file' }))).toBe(true);
    await p.settled();
    expect(p.calls).toEqual([
      ['coord_dispatch', { sessionId: 's1', id: 'r1', body: body({ op: 'ping', reply: 'file' }), mac: MAC }],
      ['coord_reply_file', { serverId: 'srv', id: 'r1', ok: true, text: 'pong' }],
    ]);
  });

  it.each([
    { name: 'a checked request without a file reply types the line', dispatched: { ok: true, display: 'pong', silent: false }, reply: undefined, want: ['coord_dispatch', 'ssh_send'] },
    { name: 'a request the back end refused is answered nowhere', dispatched: { ok: false, display: '', silent: true }, reply: 'file', want: ['coord_dispatch'] },
    { name: 'a refused request without a file reply types nothing', dispatched: { ok: false, display: '', silent: true }, reply: undefined, want: ['coord_dispatch'] },
    { name: 'a failed dispatch is answered nowhere', dispatched: new Error('no such command'), reply: undefined, want: ['coord_dispatch'] },
  ])('$name', async ({ dispatched, reply, want }) => {
    const p = pane('srv', dispatched);
    expect(p.osc(signed('r1', { op: 'ping', reply }))).toBe(true);
    await p.settled();
    expect(p.commands()).toEqual(want);
  });

  it.each([
    { name: 'a local pane', server: undefined },
    { name: 'an SSH pane without a saved server', server: '' },
  ])('$name swallows every request sequence and answers none', async ({ server }) => {
    const p = pane(server);
    for (const payload of [signed('r1', { op: 'prompt', text: 'x' }), `qv-req;r2;${body({ op: 'read' })}`, 'qv-key;r3', 'anything']) {
      expect(p.osc(payload)).toBe(true);
    }
    await p.settled();
    expect(p.calls).toEqual([]);
  });

  it('hands a key request to the back end and answers nothing in the pane', async () => {
    const p = pane('srv');
    expect(p.osc('qv-key;r1')).toBe(true);
    await p.settled();
    expect(p.calls).toEqual([['coord_bridge_key', { sessionId: 's1', id: 'r1' }]]);
  });

  it('leaves a request without a signature to the view, unanswered', async () => {
    const p = pane('srv');
    expect(p.osc(`qv-req;r1;${body({ op: 'read', target: 'x', reply: 'file' })}`)).toBe(false);
    await p.settled();
    expect(p.calls).toEqual([]);
  });

  it('runs each request id once, however often its sequence is printed', async () => {
    const p = pane('srv');
    p.osc(signed('r1', { op: 'prompt', text: 'go' }));
    p.osc(signed('r1', { op: 'prompt', text: 'go' }));
    p.osc(signed('r2', { op: 'prompt', text: 'go' }));
    await p.settled();
    expect(p.commands().filter((cmd) => cmd === 'coord_dispatch').length).toBe(2);
  });
});
