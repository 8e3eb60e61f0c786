import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ackConsumed } from '../../src/bridge/ack';
import { base64ToBytes, bytesToBase64, textToBase64 } from '../../src/bridge/base64';
import { backend } from '../../src/bridge/commands';
import { sendPrompt } from '../../src/bridge/prompt';
import {
  BUFFER_CAP_BYTES,
  BUFFER_CLAIM_MS,
  CLOSED_IDS_CAP,
  onSessionClosed,
  onSessionData,
  onSessionNotice,
  releaseSession,
  setSessionCloseHandler,
  setSessionNoticeHandler,
  setSessionWriter,
} from '../../src/bridge/sessionBus';
import { setChannelForTests, windowLabel, type Json } from '../../src/bridge/transport';

type Sent = { cmd: string; args: Json };
let sent: Sent[];
let failing: Set<string>;

beforeEach(() => {
  sent = [];
  failing = new Set();
  setChannelForTests({
    send: async (cmd, args) => {
      sent.push({ cmd, args });
      if (failing.has(cmd)) throw `${cmd} failed`;
      return null;
    },
  });
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
  setChannelForTests(null);
});

const data = (sessionId: string, bytes: number[]) => onSessionData({ sessionId, b64: bytesToBase64(new Uint8Array(bytes)) });

describe('Base64', () => {
  it('round-trips bytes across the slice boundary and text as UTF-8', () => {
    // Node's own codec is the reference; comparing through it keeps a 70 kB check quick, where a
    // deep equality walks every byte.
    const big = Buffer.from(new Uint8Array(70_000).map((_, i) => i % 256));
    const encoded = bytesToBase64(big);
    expect(encoded).toBe(big.toString('base64'));
    expect(big.equals(base64ToBytes(encoded))).toBe(true);
    expect(textToBase64('한글 ✓')).toBe(btoa(String.fromCharCode(...new TextEncoder().encode('한글 ✓'))));
    expect(bytesToBase64(new Uint8Array([0xfb, 0xff]))).toBe('+/8=');
  });
});

describe('session data bus', () => {
  it('hands output buffered before the writer to it in order, then delivers directly', () => {
    data('s1', [1]);
    data('s1', [2, 3]);
    const got: number[][] = [];
    setSessionWriter('s1', (b) => got.push([...b]));
    data('s1', [4]);
    expect(got).toEqual([[1], [2, 3], [4]]);
    releaseSession('s1');
  });

  it('drops output for released ids until a writer is set again, and forgets the oldest of 513', () => {
    releaseSession('gone');
    data('gone', [1]);
    const got: number[][] = [];
    setSessionWriter('gone', (b) => got.push([...b]));
    expect(got).toEqual([]);
    releaseSession('gone');
    for (let i = 0; i < CLOSED_IDS_CAP; i++) releaseSession(`later-${i}`);
    data('gone', [9]); // pushed out of the closed ids: buffered again
    setSessionWriter('gone', (b) => got.push([...b]));
    expect(got).toEqual([[9]]);
    releaseSession('gone');
  });

  it('caps what waits for a writer and drops it when nobody claims it, acknowledging what it drops', () => {
    const acks = () => sent.filter((s) => s.cmd === 'ssh_ack').map((s) => s.args);
    // Encoded once: only the decoding on the bus is under test here.
    const chunk = { sessionId: 'flood', b64: Buffer.alloc(1024 * 1024, 7).toString('base64') };
    for (let i = 0; i < 10; i++) onSessionData(chunk);
    let total = 0;
    setSessionWriter('flood', (b) => (total += b.length));
    expect(total).toBe(BUFFER_CAP_BYTES);
    vi.advanceTimersByTime(1000);
    // The 2 MiB that never reached a writer; what the writer got, its pane acknowledges.
    const acked = acks().reduce<number>((sum, a) => sum + (a as { bytes: number }).bytes, 0);
    expect(acked).toBe(2 * 1024 * 1024);
    releaseSession('flood');

    data('late', [1, 2, 3]);
    vi.advanceTimersByTime(BUFFER_CLAIM_MS);
    const got: number[][] = [];
    setSessionWriter('late', (b) => got.push([...b]));
    expect(got).toEqual([]);
    vi.advanceTimersByTime(1000);
    expect(acks()).toContainEqual({ sessionId: 'late', bytes: 3 });
    releaseSession('late');
  }, 30_000); // 10 MiB decoded on the bus: the limit only guards against a hang on a loaded machine

  it('passes end reasons to the close handler and survives malformed Base64', () => {
    const reasons: string[] = [];
    setSessionCloseHandler('c1', (r) => reasons.push(r));
    onSessionClosed({ sessionId: 'c1', reason: 'eof' });
    onSessionClosed({ sessionId: 'nobody', reason: 'eof' });
    expect(reasons).toEqual(['eof']);
    expect(() => onSessionData({ sessionId: 'c1', b64: '%%%' })).not.toThrow();
    releaseSession('c1');
  });

  it('passes known notices to the session notice handler until it is released', () => {
    const notices: [string, number | undefined][] = [];
    setSessionNoticeHandler('n1', (n, from) => notices.push([n, from]));
    onSessionNotice({ sessionId: 'n1', notice: 'replayGap', from: 4096 });
    onSessionNotice({ sessionId: 'n1', notice: 'replayGap', from: 'x' });
    onSessionNotice({ sessionId: 'n1', notice: 'somethingElse' });
    onSessionNotice({ sessionId: 'n1', notice: 'inputCut' });
    releaseSession('n1');
    onSessionNotice({ sessionId: 'n1', notice: 'inputCut' });
    expect(notices).toEqual([
      ['replayGap', 4096],
      ['replayGap', undefined],
      ['inputCut', undefined],
    ]);
  });
});

describe('acknowledgements', () => {
  const acks = () => sent.filter((s) => s.cmd === 'ssh_ack').map((s) => s.args);

  it('sends at once at 256 KiB pending and cancels the timer', () => {
    ackConsumed('a', 100_000);
    ackConsumed('a', 200_000);
    expect(acks()).toEqual([{ sessionId: 'a', bytes: 300_000 }]);
    vi.advanceTimersByTime(1000);
    expect(acks()).toHaveLength(1);
  });

  it('sums small chunks into one acknowledgement 200 ms after the first, not restarting the timer', () => {
    ackConsumed('b', 10);
    vi.advanceTimersByTime(150);
    ackConsumed('b', 5);
    vi.advanceTimersByTime(49);
    expect(acks()).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(acks()).toEqual([{ sessionId: 'b', bytes: 15 }]);
  });

  it('sends nothing for a session released with a pending count', () => {
    ackConsumed('r', 10);
    releaseSession('r');
    vi.advanceTimersByTime(1000);
    expect(acks()).toEqual([]);
  });
});

describe('prompt sender and backend table', () => {
  it('types the prompt, then Enter 120 ms later, and stops when the first send fails', async () => {
    const done = sendPrompt('p', 'hi');
    await vi.advanceTimersByTimeAsync(120);
    await done;
    expect(sent).toEqual([
      { cmd: 'ssh_send', args: { sessionId: 'p', b64: textToBase64('hi') } },
      { cmd: 'ssh_send', args: { sessionId: 'p', b64: textToBase64('\r') } },
    ]);
    sent = [];
    failing.add('ssh_send');
    await expect(sendPrompt('p', 'x')).rejects.toBe('ssh_send failed');
    expect(sent).toHaveLength(1);
  });

  it('sends the argument objects the commands expect', async () => {
    await backend.setGlobalHotkey('');
    await backend.scrollbackSave('id', 'AA==', undefined, 5);
    await backend.uploadLocalImage('/p.png', 'srv');
    await backend.sshResize('s', 80, 24);
    expect(sent.map((s) => s.args)).toEqual([
      { accel: null },
      { id: 'id', b64: 'AA==', session: null, pos: null, owner: null },
      { serverId: 'srv', path: '/p.png' },
      { sessionId: 's', cols: 80, rows: 24 },
    ]);
    expect(Object.keys(backend)).toHaveLength(95);
  });

  it('names the window by its sftp query', () => {
    expect(windowLabel('')).toBe('main');
    expect(windowLabel('?sftp=abc&token=t')).toBe('sftp-abc');
  });
});
