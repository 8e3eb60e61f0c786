import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { BRIDGE_SCRIPT, bridgeReplyLine, bridgeShellCommand, parseBridgeRequest } from '../../src/coord';

const b64 = (text: string) => Buffer.from(text, 'utf8').toString('base64');

describe('parseBridgeRequest', () => {
  it('reads the id and the request object', () => {
    expect(parseBridgeRequest(`qv-req;r12_3-4;${b64('{"op":"list","text":"é"}')}`)).toEqual({
      id: 'r12_3-4',
      request: { op: 'list', text: 'é' },
    });
  });

  it.each([
    { name: 'over 65,536 characters', payload: `qv-req;r1;${b64('{}')}`.padEnd(65_537, '=') },
    { name: 'another prefix', payload: `qv-res;r1;${b64('{}')}` },
    { name: 'no body', payload: 'qv-req;r1' },
    { name: 'a 65-character id', payload: `qv-req;${'a'.repeat(65)};${b64('{}')}` },
    { name: 'an id with a dot', payload: `qv-req;r.1;${b64('{}')}` },
    { name: 'an empty id', payload: `qv-req;;${b64('{}')}` },
    { name: 'a body that is not Base64', payload: 'qv-req;r1;e30*' },
    { name: 'Base64 without its padding', payload: 'qv-req;r1;e30' },
    { name: 'an array', payload: `qv-req;r1;${b64('[1]')}` },
    { name: 'null', payload: `qv-req;r1;${b64('null')}` },
    { name: 'not JSON', payload: `qv-req;r1;${b64('{op')}` },
  ])('rejects $name', ({ payload }) => {
    expect(parseBridgeRequest(payload)).toBeNull();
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

  function setUp(): { program: string; typescript: string } {
    home = mkdtempSync(join(tmpdir(), 'qv-bridge-'));
    const program = join(home, 'quorvane');
    writeFileSync(program, BRIDGE_SCRIPT);
    return { program, typescript: join(home, 'typescript') };
  }

  function shellWords(args: string[]): string {
    return args.map((a) => `'${a.replace(/'/g, `'\\''`)}'`).join(' ');
  }

  /** Runs the program in a terminal; `answer` writes the reply once the request is seen. */
  function run(args: string[], answer?: (id: string) => string) {
    const { program, typescript } = setUp();
    return new Promise<{ code: number | null; output: string; request: Record<string, unknown> | null }>((resolve) => {
      const child = spawn('script', ['-qfec', `bash ${shellWords([program, ...args])}`, typescript], {
        env: { ...process.env, HOME: home, TMUX: '' },
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      let output = '';
      let request: Record<string, unknown> | null = null;
      child.stdout.on('data', (chunk: Buffer) => {
        output += chunk.toString();
        const m = /\x1b\]9998;([^\x07]*)\x07/.exec(output);
        if (m && !request) {
          const parsed = parseBridgeRequest(m[1]);
          request = parsed?.request ?? null;
          if (parsed && answer) writeFileSync(join(home, '.quorvane', `reply-${parsed.id}`), answer(parsed.id));
        }
      });
      child.on('close', (code) => resolve({ code, output, request }));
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

  it('says so when no terminal of the pane can be found', () => {
    const { program } = setUp();
    const r = spawnSync('setsid', ['-w', 'bash', program, 'ping'], {
      env: { ...process.env, HOME: home },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    expect(r.status).toBe(1);
    expect(r.stderr.toString()).toBe("quorvane: can't reach this pane's terminal (is this a Quorvane pane?).\n");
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
