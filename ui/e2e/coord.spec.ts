// Coordination between panes as the user meets it: an agent in a local shell asks through the
// agent socket, and the page's join and approval prompts and helper tabs answer it.
import { spawn } from 'node:child_process';
import { dirname, resolve } from 'node:path';
import { expect, test, type Page } from '@playwright/test';
import { binary, makeHome, saveSettings, startHost, type Host } from './host';

const agentBinary = resolve(dirname(binary), 'bin/quorvane-agent');

/** Runs the agents' client as the agent in pane `session` would; its exit status and output. */
function agent(env: Record<string, string>, session: string, args: string[]) {
  const child = spawn(agentBinary, args, { env: { ...process.env, ...env, QUORVANE_SESSION: session }, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  child.stdout.on('data', (c: Buffer) => (out += c.toString()));
  child.stderr.on('data', (c: Buffer) => (out += c.toString()));
  return new Promise<{ code: number | null; out: string }>((done) => child.on('close', (code) => done({ code, out })));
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

test('Escape on the join prompt refuses the pane', async ({ page }) => {
  const env = makeHome();
  const host = await startHost([], env);
  try {
    const session = await openCoordinatingPane(page, host);
    const asked = agent(env, session, ['list']);
    const join = page.getByTestId('coord-join');
    await expect(join).toBeVisible({ timeout: 10_000 });
    await page.keyboard.press('Escape');
    await expect(join).toBeHidden();
    const r = await asked;
    expect(r.code).toBe(1);
    expect(r.out).toContain('this pane is not set up to take part in coordination');
  } finally {
    await host.stop();
  }
});

test('an approval answered "always" is not asked again, and a spawn opens a helper tab', async ({ page }) => {
  const env = makeHome();
  const host = await startHost([], env);
  try {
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
  } finally {
    await host.stop();
  }
});
