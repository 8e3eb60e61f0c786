// Coordination between panes as the user meets it: an agent in a local shell asks through the
// agent socket, and the page's join and approval prompts and helper tabs answer it.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { backendCall, binary, makeHome, saveSettings, withSecretService, type Host } from './host';
import { englishWithoutWebgl } from './pageSetup';
import { startSshd } from './sshd';

const agentBinary = resolve(dirname(binary), 'bin/quorvane-agent');
// The program the page ships as BRIDGE_SCRIPT, read from its own file.
const bridgeProgram = readFileSync(resolve(dirname(fileURLToPath(import.meta.url)), '../src/coord/bridge.sh'), 'utf8');

/** Starts the agents' client as the agent in pane `session` would. */
function startAgent(env: Record<string, string>, session: string, args: string[]) {
  const child = spawn(agentBinary, args, { env: { ...process.env, ...env, QUORVANE_SESSION: session }, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  child.stdout.on('data', (c: Buffer) => (out += c.toString()));
  child.stderr.on('data', (c: Buffer) => (out += c.toString()));
  const ended = new Promise<{ code: number | null; out: string }>((done) => child.on('close', (code) => done({ code, out })));
  return { child, ended };
}

/** Runs the agents' client as the agent in pane `session` would; its exit status and output. */
function agent(env: Record<string, string>, session: string, args: string[]) {
  return startAgent(env, session, args).ended;
}

/** The page with coordination switched on in its settings, and one local shell open. */
async function openCoordinatingPane(page: Page, host: Host): Promise<string> {
  await page.addInitScript(() => localStorage.setItem('quorvane.locale', 'en'));
  await page.goto(host.url);
  await saveSettings(page, host, { coordEnabled: true, coordApprove: true });
  await page.reload();
  await expect(page.getByTestId('welcome')).toBeVisible({ timeout: 10_000 });
  await page.keyboard.press('s');
  const wrap = page.locator('.pane-box .terminal-wrap[data-session-id]');
  await expect(wrap).toHaveCount(1, { timeout: 15_000 });
  return (await wrap.getAttribute('data-session-id')) ?? '';
}

test('Escape on the join prompt refuses the pane', async ({ page, hosts }) => {
  const env = makeHome();
  const host = await hosts.start([], env);
  const session = await openCoordinatingPane(page, host);
  const asked = agent(env, session, ['list']);
  const join = page.getByTestId('coord-join');
  await expect(join).toBeVisible({ timeout: 10_000 });
  await page.keyboard.press('Escape');
  await expect(join).toBeHidden();
  const r = await asked;
  expect(r.code).toBe(1);
  expect(r.out).toContain('this pane is not set up to take part in coordination');
});

test('an approval answered "always" is not asked again, and a spawn opens a helper tab', async ({ page, hosts }) => {
  const env = makeHome();
  const host = await hosts.start([], env);
  const session = await openCoordinatingPane(page, host);
  const first = agent(env, session, ['prompt', session, 'echo first', '--force']);
  await page.getByTestId('coord-join').getByRole('button', { name: 'Allow for this session' }).click();
  const approval = page.getByTestId('coord-approve');
  await expect(approval).toBeVisible({ timeout: 10_000 });
  await expect(approval.locator('.confirm-msg')).toHaveText('A coordination request wants to type into another pane.');
  await approval.getByRole('button', { name: 'Always allow', exact: true }).click();
  expect(await first).toEqual({ code: 0, out: 'sent\n' });

  // The same key again: answered without a prompt.
  expect(await agent(env, session, ['prompt', session, 'echo second', '--force'])).toEqual({ code: 0, out: 'sent\n' });
  await expect(approval).toBeHidden();

  const spawned = agent(env, session, ['spawn', '--agent', 'codex', '--name', 'helper', '--no-wait']);
  await expect(approval).toBeVisible({ timeout: 10_000 });
  await expect(approval.locator('.confirm-msg')).toHaveText('A coordination request wants to start a new agent.');
  await approval.getByRole('button', { name: 'Allow', exact: true }).click();
  const r = await spawned;
  expect(r.code).toBe(0);
  expect(r.out).toMatch(/^spawned \S+\n$/);
  // The helper tab opened beside the lead's, with a session of its own.
  await expect(page.locator('.toptabs').getByText('helper')).toBeVisible();
  await expect(page.locator('.pane-box .terminal-wrap[data-session-id]')).toHaveCount(2);
});

test('a prompt that shows up while the user types takes no key as its answer, and the focus goes back to the pane', async ({ page, hosts }) => {
  const env = makeHome();
  const host = await hosts.start([], env);
  const session = await openCoordinatingPane(page, host);
  const shell = page.locator('.pane-box .xterm-helper-textarea');
  await page.locator('.pane-box .xterm').click();
  await expect(shell).toBeFocused();
  const asked = agent(env, session, ['prompt', session, 'echo hi', '--force']);
  const join = page.getByTestId('coord-join');
  await expect(join).toBeVisible({ timeout: 10_000 });
  await expect(join).toBeFocused();
  await expect(join).toContainText('Asked by');
  // What the user goes on typing for the shell answers nothing.
  await page.keyboard.press('Enter');
  await page.keyboard.type('ls ');
  await page.keyboard.press('Enter');
  await expect(join).toBeVisible();
  await join.getByRole('button', { name: 'Allow for this session' }).click();

  const approval = page.getByTestId('coord-approve');
  await expect(approval).toBeVisible({ timeout: 10_000 });
  await expect(approval).toBeFocused();
  await page.keyboard.press('Enter');
  await page.keyboard.press('Space');
  await expect(approval).toBeVisible();
  // Tab reaches the buttons, starting with the refusals.
  await page.keyboard.press('Tab');
  await expect(approval.getByRole('button', { name: 'Always deny' })).toBeFocused();
  await page.keyboard.press('Escape');
  await expect(approval).toBeHidden();
  await expect(shell).toBeFocused();
  const r = await asked;
  expect(r.code).toBe(1);
  expect(r.out).toContain('refused');
});

test('the prompt of an agent that went away is taken down', async ({ page, hosts }) => {
  const env = makeHome();
  const host = await hosts.start([], env);
  const session = await openCoordinatingPane(page, host);
  const shell = page.locator('.pane-box .xterm-helper-textarea');
  await page.locator('.pane-box .xterm').click();
  const asking = startAgent(env, session, ['list']);
  const join = page.getByTestId('coord-join');
  await expect(join).toBeVisible({ timeout: 10_000 });
  asking.child.kill('SIGKILL');
  await asking.ended;
  await expect(join).toBeHidden();
  await expect(shell).toBeFocused();
  // Nothing was decided: the pane's next request asks again.
  const again = agent(env, session, ['list']);
  await expect(join).toBeVisible({ timeout: 10_000 });
  await page.keyboard.press('Escape');
  expect((await again).code).toBe(1);
});

test('the remote bridge in an SSH pane gets its answer as a reply file', async ({ page, hosts }) => {
  test.setTimeout(60_000);
  const remoteHome = mkdtempSync(join(tmpdir(), 'quorvane-e2e-remote-'));
  hosts.defer(() => rmSync(remoteHome, { recursive: true, force: true }));
  mkdirSync(join(remoteHome, '.quorvane'), { mode: 0o700 });
  writeFileSync(join(remoteHome, '.quorvane', 'quorvane'), bridgeProgram, { mode: 0o755 });
  const sshd = await startSshd({ home: remoteHome });
  hosts.defer(() => sshd.stop());
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi'], makeHome(), [withSecretService]);
  await page.goto(host.url);
  await saveSettings(page, host, { coordEnabled: true });
  await backendCall(page, host, 'trust_host_key', { host: '127.0.0.1', port: sshd.port, detail: sshd.hostKeyDetail });
  const entry = { id: '', kind: 'ssh', name: 'rig', host: '127.0.0.1', port: sshd.port, user: sshd.user, auth: 'key', keyRef: sshd.clientKey, coordAllowed: true, tags: [] };
  await backendCall(page, host, 'save_server', { server: entry });
  await page.reload();
  const row = page.locator('.srow', { hasText: 'rig' });
  await row.click();
  await expect(row.locator('.srow-glyph')).toHaveClass(/connected/, { timeout: 20_000 });
  const pane = page.locator('.tab-layout:visible .xterm');
  await pane.click();
  await page.keyboard.type('bash ~/.quorvane/quorvane list; echo "exit=$?"\n');
  // The listing names this pane (its tab "rig"), and nothing was typed back into the shell.
  await expect(pane.locator('.xterm-rows')).toContainText(/rig\s+idle\s+\S{8}.*exit=0/s, { timeout: 20_000 });
  await expect(pane.locator('.xterm-rows')).not.toContainText('QVRES');
});
