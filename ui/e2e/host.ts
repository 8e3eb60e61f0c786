// Starts the built `quorvane --serve` with its own HOME and runtime folder and hands back the
// address it prints, token included.
import { expect, type Page } from '@playwright/test';
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const binary = resolve(dirname(fileURLToPath(import.meta.url)), '../../build/quorvane');

export interface Host {
  url: string;
  origin: string;
  token: string;
  stop(): Promise<void>;
}

export function makeHome(): Record<string, string> {
  const root = mkdtempSync(join(tmpdir(), 'quorvane-e2e-'));
  const env: Record<string, string> = {
    HOME: join(root, 'home'),
    XDG_CONFIG_HOME: join(root, 'config'),
    XDG_DATA_HOME: join(root, 'data'),
    XDG_CACHE_HOME: join(root, 'cache'),
    XDG_RUNTIME_DIR: join(root, 'runtime'),
    QUORVANE_RUNTIME_DIR: join(root, 'runtime', 'quorvane'),
  };
  // Private like a real session's: the daemon refuses a runtime folder others may enter.
  for (const dir of Object.values(env)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  return env;
}

/** Runs a program on a private session bus with a fresh, unlocked Secret Service of its own. */
export const withSecretService = resolve(dirname(fileURLToPath(import.meta.url)), '../../tests/support/with_secret_service');

/**
 * `wrapper` runs the host through a program such as `withSecretService` (which gives it a home of
 * its own); the host and everything the wrapper started are stopped together.
 */
export function startHost(args: string[], env: Record<string, string> = makeHome(), wrapper: string[] = []): Promise<Host> {
  const [program, ...rest] = [...wrapper, binary, '--serve', ...args];
  const child: ChildProcess = spawn(program, rest, {
    env: { ...process.env, ...env, DISPLAY: '', WAYLAND_DISPLAY: '' },
    stdio: ['ignore', 'pipe', 'inherit'],
    detached: wrapper.length > 0,
  });
  return new Promise((resolveHost, reject) => {
    let out = '';
    const guard = setTimeout(() => reject(new Error('quorvane --serve printed no address')), 10_000);
    child.once('exit', (code) => reject(new Error(`quorvane --serve exited with ${code}`)));
    child.stdout!.on('data', (chunk: Buffer) => {
      out += chunk.toString();
      const line = out.split('\n').find((l) => l.startsWith('http://'));
      if (!line) return;
      clearTimeout(guard);
      const url = new URL(line.trim());
      resolveHost({
        url: url.href,
        origin: url.origin,
        token: url.searchParams.get('token') ?? '',
        stop: () =>
          new Promise<void>((done) => {
            if (child.exitCode !== null || child.signalCode !== null) return done();
            child.once('exit', () => done());
            if (wrapper.length > 0) process.kill(-child.pid!, 'SIGTERM');
            else child.kill('SIGTERM');
          }),
      });
    });
  });
}

export function runProgram(args: string[], env: Record<string, string>): Promise<{ code: number | null; ms: number }> {
  const started = Date.now();
  const child = spawn(binary, args, { env: { ...process.env, ...env, DISPLAY: '', WAYLAND_DISPLAY: '' }, stdio: 'ignore' });
  return new Promise((done) => child.once('exit', (code) => done({ code, ms: Date.now() - started })));
}

/**
 * Calls a back-end command in a `quorvane --stdio` process of its own against `env`'s home, so the
 * answer comes from nothing a running host has cached; rejects with its error text.
 */
export function stdioCall(env: Record<string, string>, cmd: string, args: Record<string, unknown>): Promise<unknown> {
  const child = spawn(binary, ['--stdio'], { env: { ...process.env, ...env, DISPLAY: '', WAYLAND_DISPLAY: '' }, stdio: ['pipe', 'pipe', 'inherit'] });
  let out = '';
  child.stdout!.on('data', (chunk: Buffer) => (out += chunk.toString()));
  child.stdin!.end(`${JSON.stringify({ id: 1, cmd, args })}\n`);
  return new Promise((resolve, reject) =>
    child.once('close', (code) => {
      const answer = out
        .split('\n')
        .filter((l) => l.startsWith('{'))
        .map((l) => JSON.parse(l))
        .find((a) => a.id === 1);
      if (code !== 0 || !answer) reject(new Error(`quorvane --stdio exited with ${code}: ${out}`));
      else if (answer.err !== undefined) reject(new Error(answer.err));
      else resolve(answer.ok);
    }),
  );
}

/**
 * Calls a back-end command from a socket of the test's own, beside the page's, as the window named
 * (some commands are the main window's alone); rejects with its error text.
 */
export function backendCall(page: Page, host: Host, cmd: string, args: Record<string, unknown>, window = 'e2e'): Promise<unknown> {
  return page.evaluate(
    ({ origin, token, cmd, args, window }) =>
      new Promise((resolve, reject) => {
        const ws = new WebSocket(`${origin.replace('http://', 'ws://')}/ws?token=${token}&window=${window}`);
        ws.onopen = () => ws.send(JSON.stringify({ id: 1, cmd, args }));
        ws.onmessage = (e) => {
          const answer = JSON.parse(String(e.data));
          if (answer.id !== 1) return;
          ws.close();
          if (answer.err !== undefined) reject(new Error(answer.err));
          else resolve(answer.ok);
        };
        ws.onerror = () => reject(new Error('socket failed'));
      }),
    { origin: host.origin, token: host.token, cmd, args, window },
  );
}

type StoredSettings = { settings: Record<string, unknown> };

/**
 * Changes some settings, keeping the others as stored. It first waits for the page's own start-up
 * save (the first-run seed mark), which would otherwise land after this one and undo it.
 */
export async function saveSettings(page: Page, host: Host, patch: Record<string, unknown>): Promise<void> {
  let config: StoredSettings = { settings: {} };
  await expect
    .poll(
      async () => {
        config = (await backendCall(page, host, 'load_config', {})) as StoredSettings;
        return Number(config.settings.snippetSeed ?? 0);
      },
      { timeout: 15_000 },
    )
    .toBeGreaterThanOrEqual(1);
  await backendCall(page, host, 'save_settings', { settings: { ...config.settings, ...patch } });
}
