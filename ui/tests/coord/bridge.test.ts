import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, renameSync, rmSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { BRIDGE_SCRIPT, bridgeReplyLine, bridgeShellCommand, parseBridgeKeyRequest, parseBridgeRequest } from '../../src/coord';

// The bridge runs as a real program in a real terminal, several per test on a busy machine: the
// limit only guards against a hang.
vi.setConfig({ testTimeout: 30_000 });

const b64 = (text: string) => Buffer.from(text, 'utf8').toString('base64');

const MAC = '0123456789abcdef'.repeat(4);

describe('parseBridgeRequest', () => {
  it('reads the id, the body as sent, the request object and the signature', () => {
    const body = b64('{"op":"list","text":"é"}');
    expect(parseBridgeRequest(`qv-req;r12_3-4;${body};${MAC}`)).toEqual({
      id: 'r12_3-4',
      body,
      request: { op: 'list', text: 'é' },
      mac: MAC,
    });
  });

  it.each([
    { name: 'over 65,536 characters', payload: `qv-req;r1;${b64('{}')};${MAC}`.padEnd(65_537, 'a') },
    { name: 'another prefix', payload: `qv-res;r1;${b64('{}')};${MAC}` },
    { name: 'no body', payload: 'qv-req;r1' },
    { name: 'the shape without a signature', payload: `qv-req;r1;${b64('{}')}` },
    { name: 'an empty signature', payload: `qv-req;r1;${b64('{}')};` },
    { name: 'a signature of 63 digits', payload: `qv-req;r1;${b64('{}')};${MAC.slice(1)}` },
    { name: 'an upper-case signature', payload: `qv-req;r1;${b64('{}')};${MAC.toUpperCase()}` },
    { name: 'a signature that is not hexadecimal', payload: `qv-req;r1;${b64('{}')};${'g'.repeat(64)}` },
    { name: 'a field after the signature', payload: `qv-req;r1;${b64('{}')};${MAC};x` },
    { name: 'a 65-character id', payload: `qv-req;${'a'.repeat(65)};${b64('{}')};${MAC}` },
    { name: 'an id with a dot', payload: `qv-req;r.1;${b64('{}')};${MAC}` },
    { name: 'an empty id', payload: `qv-req;;${b64('{}')};${MAC}` },
    { name: 'a body that is not Base64', payload: `qv-req;r1;e30*;${MAC}` },
    { name: 'Base64 without its padding', payload: `qv-req;r1;e30;${MAC}` },
    { name: 'an array', payload: `qv-req;r1;${b64('[1]')};${MAC}` },
    { name: 'null', payload: `qv-req;r1;${b64('null')};${MAC}` },
    { name: 'not JSON', payload: `qv-req;r1;${b64('{op')};${MAC}` },
  ])('rejects $name', ({ payload }) => {
    expect(parseBridgeRequest(payload)).toBeNull();
  });
});

describe('parseBridgeKeyRequest', () => {
  it.each([
    { payload: 'qv-key;r12_3-4', want: 'r12_3-4' },
    { payload: 'qv-key;', want: null },
    { payload: 'qv-key;r.1', want: null },
    { payload: `qv-key;${'a'.repeat(65)}`, want: null },
    { payload: 'qv-key;r1;x', want: null },
    { payload: `qv-req;r1;${b64('{}')};${MAC}`, want: null },
  ])('$payload', ({ payload, want }) => {
    expect(parseBridgeKeyRequest(payload)).toBe(want);
  });
});

describe('bridgeReplyLine', () => {
  it.each([
    { result: { ok: true, display: 'sent ✓' }, want: `QVRES:r1:1:${b64('sent ✓')}\x07` },
    { result: { ok: 'yes', display: 'x' }, want: `QVRES:r1:0:${b64('x')}\x07` },
    { result: { ok: false }, want: 'QVRES:r1:0:\x07' },
  ])('$want', ({ result, want }) => {
    expect(bridgeReplyLine('r1', result)).toBe(want);
  });
});

// The bridge program in a real terminal (util-linux `script`), with a home of its own.
describe('BRIDGE_SCRIPT', () => {
  let home = '';
  afterEach(() => {
    if (home) rmSync(home, { recursive: true, force: true });
    home = '';
  });

  // Every request seen, for the signature checks.
  let signatures: { id: string; body: string; mac: string }[] = [];

  function setUp(): { program: string; typescript: string } {
    signatures = [];
    if (home) return { program: join(home, 'quorvane'), typescript: join(home, 'typescript') };
    home = mkdtempSync(join(tmpdir(), 'qv-bridge-'));
    const program = join(home, 'quorvane');
    writeFileSync(program, BRIDGE_SCRIPT);
    return { program, typescript: join(home, 'typescript') };
  }

  function shellWords(args: string[]): string {
    return args.map((a) => `'${a.replace(/'/g, `'\\''`)}'`).join(' ');
  }

  // The key written for each request id, as the application writes it: whole, private, renamed
  // into place. `badKey` writes one the program must not take first, and the right one a second later.
  let keys = new Map<string, string>();
  let badKey: { mode: number; text: string } | null = null;
  function writeKey(id: string) {
    const key = randomBytes(32).toString('hex');
    keys.set(id, key);
    const path = join(home, '.quorvane', `key-${id}`);
    const place = (text: string, mode: number) => {
      writeFileSync(`${path}.part`, text, { mode });
      chmodSync(`${path}.part`, mode);
      renameSync(`${path}.part`, path);
    };
    if (!badKey) return place(key, 0o600);
    place(badKey.text, badKey.mode);
    setTimeout(() => place(key, 0o600), 1000);
  }

  /**
   * Runs the program in a terminal, playing the application: a key for each key request and,
   * with `answer`, the reply once the request is seen. With `path`, the program finds only the
   * commands in that folder.
   */
  function run(args: string[], answer?: (id: string) => string, path?: string) {
    const { program, typescript } = setUp();
    keys = new Map();
    const command = `${path ? `PATH=${shellWords([path])} ` : ''}/bin/bash ${shellWords([program, ...args])}`;
    return new Promise<{ code: number | null; output: string; request: Record<string, unknown> | null; asked: string[] }>((resolve) => {
      const child = spawn('script', ['-qfec', command, typescript], {
        env: { ...process.env, HOME: home, TMUX: '' },
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      let output = '';
      let request: Record<string, unknown> | null = null;
      const asked: string[] = [];
      // eslint-disable-next-line no-control-regex
      const sequences = /\x1b\]9998;([^\x07]*)\x07/g;
      let scanned = 0;
      child.stdout.on('data', (chunk: Buffer) => {
        output += chunk.toString();
        // From the end of the last whole sequence: a failed search starts the next one over.
        sequences.lastIndex = scanned;
        for (let m = sequences.exec(output); m; m = sequences.exec(output)) {
          scanned = sequences.lastIndex;
          if (m[1].startsWith('qv-key;')) {
            asked.push(m[1].slice(7));
            writeKey(m[1].slice(7));
            continue;
          }
          const parsed = parseBridgeRequest(m[1]);
          if (!parsed || request) continue;
          request = parsed.request;
          signatures.push(parsed);
          if (answer) {
            // Whole or not at all, as the application's writer does: the program takes a reply
            // file as soon as it exists, and one still being written would read as empty.
            const reply = join(home, '.quorvane', `reply-${parsed.id}`);
            writeFileSync(`${reply}.part`, answer(parsed.id));
            renameSync(`${reply}.part`, reply);
          }
        }
      });
      child.on('close', (code) => resolve({ code, output, request, asked }));
    });
  }

  it('sends a wait with its time limit and prints the answer from the reply file', async () => {
    const r = await run(['wait', 'p1', '--timeout', '60'], () => '1\ndone');
    expect(r.request).toEqual({ op: 'wait', target: 'p1', state: 'done', timeoutMs: 60000, budget: 75, reply: 'file' });
    expect(r.code).toBe(0);
    expect(r.output).toContain('done\r\n');
    // The reply file goes with the program.
    expect(readdirSync(join(home, '.quorvane')).filter((f) => f.startsWith('reply-'))).toEqual([]);
  });

  const signs = (key: string | undefined, r: { id: string; body: string; mac: string }) =>
    key !== undefined && createHash('sha256').update(`${key};${r.id};${r.body};${key}`).digest('hex') === r.mac;
  const leftInFolder = () => readdirSync(join(home, '.quorvane')).filter((f) => f !== '.lock');

  it('asks for a key for each request, signs with it, never shows it and leaves it nowhere', async () => {
    const r = await run(['ping'], () => '1\nok');
    expect(r.code).toBe(0);
    const first = signatures[0];
    expect(r.asked).toEqual([first.id]);
    expect(signs(keys.get(first.id), first)).toBe(true);
    expect(r.output).not.toContain(keys.get(first.id));
    expect(statSync(join(home, '.quorvane')).mode & 0o777).toBe(0o700);
    expect(leftInFolder()).toEqual([]);

    await run(['ping'], () => '1\nok');
    expect(signatures[0].id).not.toBe(first.id);
    expect(signs(keys.get(signatures[0].id), signatures[0])).toBe(true);
  });

  it.each([
    { name: 'a key others may read', mode: 0o644, text: 'a'.repeat(64) },
    { name: 'a key that is not 64 digits', mode: 0o600, text: `${'a'.repeat(64)}\n` },
  ])('passes over $name and signs with the right one', async ({ mode, text }) => {
    badKey = { mode, text };
    try {
      const r = await run(['ping'], () => '1\nok');
      expect(r.code).toBe(0);
      expect(signs(keys.get(signatures[0].id), signatures[0])).toBe(true);
    } finally {
      badKey = null;
    }
  });

  it('says so when no key comes', async () => {
    setUp();
    // A key request nobody answers, as a pane of a server that takes no part gets.
    const r = await new Promise<{ code: number | null; output: string }>((resolve) => {
      const child = spawn('script', ['-qfec', `/bin/bash ${shellWords([join(home, 'quorvane'), 'ping'])}`, join(home, 'typescript')], {
        env: { ...process.env, HOME: home, TMUX: '' },
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      let output = '';
      child.stdout.on('data', (chunk: Buffer) => (output += chunk.toString()));
      child.on('close', (code) => resolve({ code, output }));
    });
    expect(r.code).toBe(1);
    expect(r.output).toContain('quorvane: no answer from Quorvane.');
    expect(r.output).not.toContain('qv-req;');
  });

  // Where the commands the program needs live, a hash tool apart.
  const BASICS = ['base64', 'cat', 'flock', 'ls', 'mkdir', 'readlink', 'rm', 'sed', 'sleep', 'tr'];
  const where = (names: string[]) => execFileSync('/bin/sh', ['-c', 'for n; do command -v "$n"; done', 'sh', ...names]).toString().trim().split('\n');
  it.each([{ tool: 'sha256sum' }, { tool: 'shasum' }, { tool: 'openssl' }, { tool: '' }])(
    'signs with $tool when it is the only hash tool',
    async ({ tool }) => {
      setUp();
      const bin = join(home, 'bin');
      mkdirSync(bin);
      const names = tool ? [...BASICS, tool] : BASICS;
      where(names).forEach((path, i) => symlinkSync(path, join(bin, names[i])));
      const r = await run(['ping'], () => '1\nok', bin);
      if (!tool) {
        expect(r.code).toBe(1);
        expect(r.request).toBeNull();
        expect(r.output).toContain('quorvane: needs sha256sum, shasum or openssl to sign its requests.');
        return;
      }
      expect(r.code).toBe(0);
      expect(signs(keys.get(signatures[0].id), signatures[0])).toBe(true);
    },
  );

  it('takes the free text apart from the options and keeps it as typed', async () => {
    const r = await run(['prompt', 'w1', 'fix', 'a\t"b"\\', '--when', 'done', 'now\x1b', '--force'], () => '0\nnot yours');
    expect(r.request).toEqual({
      op: 'prompt', target: 'w1', text: 'fix a\t"b"\\ now\x1b', when: 'done', force: true, budget: 30, reply: 'file',
    });
    expect(r.code).toBe(1);
    expect(r.output).toContain('quorvane: not yours');
  });

  it.each([
    { args: ['read'], line: 'quorvane: read needs a <pane>' },
    { args: ['prompt', 'w1'], line: 'quorvane: prompt needs text' },
    { args: ['broadcast', '--to', 'w'], line: 'quorvane: broadcast needs text' },
    { args: ['frobnicate'], line: 'USAGE:' },
  ])('refuses $args with exit status 2', async ({ args, line }) => {
    const r = await run(args);
    expect(r.code).toBe(2);
    expect(r.request).toBeNull();
    expect(r.output).toContain(line);
  });

  it('says so when no terminal of the pane can be found', async () => {
    const { program } = setUp();
    // Started as a job of a service is: in a session without a terminal, by a shell whose own
    // parent has gone, so that none of its parents is this test runner, which may hold the
    // terminal the tests were started from. Only once orphaned does the shell run the program.
    const [status, errors] = [join(home, 'status'), join(home, 'errors')];
    const job = `( while kill -0 $$ 2>/dev/null; do sleep 0.05; done; bash "$1" ping 2>"$2"; echo $? >"$3.part"; mv "$3.part" "$3" ) &`;
    spawnSync('setsid', ['sh', '-c', job, 'sh', program, errors, status], { env: { ...process.env, HOME: home }, stdio: 'ignore' });
    while (!existsSync(status)) await new Promise((r) => setTimeout(r, 50));
    expect(readFileSync(status, 'utf8')).toBe('1\n');
    expect(readFileSync(errors, 'utf8')).toBe("quorvane: can't reach this pane's terminal (is this a Quorvane pane?).\n");
  });
});

describe('bridgeShellCommand', () => {
  it('installs once however often it runs, and removes what it installed', () => {
    const home = mkdtempSync(join(tmpdir(), 'qv-install-'));
    try {
      const env = { ...process.env, HOME: home, ZSH_VERSION: '' };
      for (let i = 0; i < 2; i++) {
        const r = spawnSync('bash', ['-s'], { input: bridgeShellCommand(false), env });
        expect(r.stdout.toString()).toContain('[Quorvane] remote bridge installed — try: quorvane ping');
      }
      expect(readFileSync(join(home, '.quorvane', 'quorvane'), 'utf8')).toBe(BRIDGE_SCRIPT);
      const rc = readFileSync(join(home, '.bashrc'), 'utf8');
      expect(rc.split('# quorvane remote bridge').length).toBe(2);
      expect(spawnSync('bash', ['-c', `. "$HOME/.bashrc"; command -v quorvane`], { env }).stdout.toString().trim()).toBe(
        join(home, '.quorvane', 'quorvane'),
      );

      const removed = spawnSync('bash', ['-s'], { input: bridgeShellCommand(true), env });
      expect(removed.stdout.toString()).toContain('[Quorvane] remote bridge removed');
      expect(existsSync(join(home, '.quorvane', 'quorvane'))).toBe(false);
      expect(readFileSync(join(home, '.bashrc'), 'utf8')).not.toContain('quorvane');
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });
});
