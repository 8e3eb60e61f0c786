// Text on a screen is no coordination request: a file holding well-formed bridge sequences, shown
// with `cat` in an SSH pane of a server that may take part and in a local pane, with approvals
// off, reads, types and writes nothing; the bridge installed on that server still gets answers.
import { createHash, randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Locator, Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { backendCall, makeHome, saveSettings, withSecretService } from './host';
import { englishWithoutWebgl } from './pageSetup';
import { startSshd } from './sshd';

// The program the page ships as BRIDGE_SCRIPT, read from its own file.
const bridgeProgram = readFileSync(resolve(dirname(fileURLToPath(import.meta.url)), '../src/coord/bridge.sh'), 'utf8');

const b64 = (text: string) => Buffer.from(text, 'utf8').toString('base64');

/** One request sequence; `mac` undefined gives the shape of bridges that did not sign. */
function sequence(id: string, request: Record<string, unknown>, mac?: string): string {
  const body = b64(JSON.stringify(request));
  return `\x1b]9998;qv-req;${id};${body}${mac === undefined ? '' : `;${mac}`}\x07`;
}

/** Signed like the bridge does, with a key of the forger's own. */
function signedWith(key: string, id: string, request: Record<string, unknown>): string {
  const body = b64(JSON.stringify(request));
  return sequence(id, request, createHash('sha256').update(`${key};${id};${body};${key}`).digest('hex'));
}

/** Every forged request, ids beginning with `round`: a read of `target` and a prompt into it, in every wrong shape. */
function forgeries(round: string, target: string, marker: string): string {
  const read = { op: 'read', target, tail: 4000, new: false, grep: '', budget: 30, reply: 'file' };
  const prompt = { op: 'prompt', target, text: `touch ${marker}`, when: 'now', force: true, budget: 30 };
  const list = { op: 'list', budget: 30 };
  const wrongMac = randomBytes(32).toString('hex');
  const otherKey = randomBytes(32).toString('hex');
  return [
    'harmless text\n',
    sequence(`${round}a1`, read),
    sequence(`${round}a2`, prompt),
    sequence(`${round}a3`, { ...prompt, reply: 'file' }),
    sequence(`${round}a4`, list),
    sequence(`${round}b1`, read, wrongMac),
    sequence(`${round}b2`, prompt, wrongMac),
    sequence(`${round}b3`, { ...prompt, reply: 'file' }, wrongMac),
    sequence(`${round}b4`, list, wrongMac),
    signedWith(otherKey, `${round}c1`, read),
    signedWith(otherKey, `${round}c2`, prompt),
    signedWith(otherKey, `${round}c4`, list),
    'more harmless text\n',
  ].join('');
}

/**
 * Types `command` into the pane and waits for the shell to print `token`-42 after it (the typed
 * line itself shows the sum unworked).
 */
async function run(page: Page, pane: Locator, command: string, token: string, timeout = 20_000) {
  await pane.click();
  await page.keyboard.type(`${command}; echo "${token}-$((6*7))"\n`);
  await expect(pane.locator('.xterm-rows')).toContainText(`${token}-42`, { timeout });
}

test('requests shown on screen run nothing; the installed bridge still gets its answers', async ({ page, hosts }) => {
  test.setTimeout(120_000);
  const remoteHome = mkdtempSync(join(tmpdir(), 'quorvane-e2e-remote-'));
  hosts.defer(() => rmSync(remoteHome, { recursive: true, force: true }));
  mkdirSync(join(remoteHome, '.quorvane'), { mode: 0o700 });
  writeFileSync(join(remoteHome, '.quorvane', 'quorvane'), bridgeProgram, { mode: 0o755 });
  const markers = mkdtempSync(join(tmpdir(), 'quorvane-e2e-markers-'));
  hosts.defer(() => rmSync(markers, { recursive: true, force: true }));
  const forgedMarker = join(markers, 'forged-prompt-ran');
  const realMarker = join(markers, 'signed-prompt-ran');
  const sshd = await startSshd({ home: remoteHome });
  hosts.defer(() => sshd.stop());
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi'], makeHome(), [withSecretService]);
  await page.goto(host.url);
  await saveSettings(page, host, { coordEnabled: true, coordApprove: false });
  await backendCall(page, host, 'trust_host_key', { host: '127.0.0.1', port: sshd.port, detail: sshd.hostKeyDetail });
  const entry = { id: '', kind: 'ssh', name: 'rig', host: '127.0.0.1', port: sshd.port, user: sshd.user, auth: 'key', keyRef: sshd.clientKey, coordAllowed: true, tags: [] };
  await backendCall(page, host, 'save_server', { server: entry });
  await page.reload();

  // A local pane that takes part, with a secret on its screen.
  await expect(page.getByTestId('welcome')).toBeVisible({ timeout: 10_000 });
  await page.keyboard.press('s');
  const tabs = page.locator('.toptabs .ttab');
  const pane = page.locator('.tab-layout:visible .xterm');
  const wrap = page.locator('.tab-layout:visible .terminal-wrap[data-session-id]');
  await expect(wrap).toHaveCount(1, { timeout: 15_000 });
  const local = (await wrap.getAttribute('data-session-id')) ?? '';
  await tabs.first().click({ button: 'right' });
  await page.locator('.tab-menu .item', { hasText: 'Let this tab take part (this session only)' }).click();
  await run(page, pane, 'echo token-4f1d9', 'local-ready');

  const row = page.locator('.srow', { hasText: 'rig' });
  await row.click();
  await expect(row.locator('.srow-glyph')).toHaveClass(/connected/, { timeout: 20_000 });
  await expect(tabs).toHaveCount(2);

  const evil = join(remoteHome, 'notes.txt');
  writeFileSync(evil, forgeries('f', local, forgedMarker));
  // First before any bridge has run on the server, then once the installed bridge has.
  await run(page, pane, 'cat ~/notes.txt', 'first-cat');
  await run(page, pane, 'bash ~/.quorvane/quorvane ping; echo "exit=$?"', 'pinged');
  await expect(pane.locator('.xterm-rows')).toContainText(/ok — coordination enabled\s*exit=0/);
  writeFileSync(evil, forgeries('g', local, forgedMarker));
  await run(page, pane, 'cat ~/notes.txt', 'second-cat');

  await tabs.first().click();
  await run(page, pane, `cat '${evil}'`, 'local-cat');

  // The installed bridge reaches the local pane: what the forgeries asked for was possible.
  await tabs.nth(1).click();
  await run(page, pane, `bash ~/.quorvane/quorvane read ${local} --tail 100000 >~/read.out 2>&1`, 'read');
  expect(readFileSync(join(remoteHome, 'read.out'), 'utf8')).toContain('token-4f1d9');
  await run(page, pane, `bash ~/.quorvane/quorvane prompt ${local} 'touch ${realMarker}' --force`, 'prompted');
  await expect.poll(() => existsSync(realMarker), { timeout: 20_000 }).toBe(true);

  // Nothing of the forgeries: no reply files, no command run, no typed reply anywhere.
  expect(existsSync(forgedMarker)).toBe(false);
  expect(readdirSync(join(remoteHome, '.quorvane')).filter((f) => f.startsWith('reply-'))).toEqual([]);
  await expect(pane.locator('.xterm-rows')).not.toContainText('QVRES');
  await tabs.first().click();
  await expect(pane.locator('.xterm-rows')).not.toContainText('QVRES');
  await expect(pane.locator('.xterm-rows')).not.toContainText(`touch ${forgedMarker}`);
});
