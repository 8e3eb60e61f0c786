import type { Terminal } from '@xterm/xterm';
import { describe, expect, it, vi } from 'vitest';
import { bridgeReplyLine, parseBridgeRequest } from '../../src/coord';
import { installOscHandlers, type OscContext } from '../../src/terminal/oscHandlers';

type Handler = (payload: string) => boolean;

// A pane whose terminal hands its OSC 9998 payloads to the handlers, and records the commands.
function pane(serverId: string | undefined) {
  const handlers = new Map<number, Handler>();
  const term = {
    parser: {
      registerOscHandler: (n: number, h: Handler) => {
        handlers.set(n, h);
        return { dispose() {} };
      },
    },
  } as unknown as Terminal;
  const calls: [string, Record<string, unknown>][] = [];
  const invoke = vi.fn(async (cmd: string, args: unknown) => {
    calls.push([cmd, args as Record<string, unknown>]);
    return cmd === 'coord_dispatch' ? { ok: true, display: 'pong', silent: false } : null;
  });
  const ctx = {
    marks: null,  // bridge requests set no marks
    invoke,
    bridge: { parseBridgeRequest, bridgeReplyLine },
    currentCwd: () => undefined,
    setCwd() {},
    setTmuxMissing() {},
    hookMessage() {},
    copyToClipboard() {},
    currentSession: () => 's1',
    sshServerId: () => serverId,
  } as unknown as OscContext;
  installOscHandlers(term, ctx);
  const request = (id: string, body: Record<string, unknown>) =>
    handlers.get(9998)!(`qv-req;${id};${Buffer.from(JSON.stringify(body)).toString('base64')}`);
  const settled = () => new Promise((r) => setTimeout(r, 0));
  return { calls, request, settled };
}

describe('answers to bridge requests', () => {
  it.each([
    { name: 'an SSH pane of a saved server writes the reply file', server: 'srv', reply: 'file', want: 'coord_reply_file' },
    { name: 'an SSH pane without a saved server types the reply line', server: '', reply: 'file', want: 'ssh_send' },
    { name: 'a request without a file reply types the line', server: 'srv', reply: undefined, want: 'ssh_send' },
    { name: 'a local pane is answered nowhere', server: undefined, reply: 'file', want: undefined },
  ])('$name', async ({ server, reply, want }) => {
    const p = pane(server);
    expect(p.request('r1', { op: 'ping', reply })).toBe(true);
    await p.settled();
    expect(p.calls.map(([cmd]) => cmd)).toEqual(want ? ['coord_dispatch', want] : ['coord_dispatch']);
  });

  it('runs each request id once, however often its sequence is printed', async () => {
    const p = pane('srv');
    p.request('r1', { op: 'prompt', text: 'go' });
    p.request('r1', { op: 'prompt', text: 'go' });
    p.request('r2', { op: 'prompt', text: 'go' });
    await p.settled();
    expect(p.calls.filter(([cmd]) => cmd === 'coord_dispatch').length).toBe(2);
  });
});
