// Setting up a server from the page against a real sshd: a key made and installed from the
// server editor, and the remote bridge installed from the sidebar and from the palette.
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from '@playwright/test';
import { expect, test, type Hosts } from './fixtures';
import { backendCall, makeHome, withSecretService, type Host } from './host';
import { englishWithoutWebgl } from './pageSetup';
import { startSshd, type Sshd } from './sshd';

// The program the page ships as BRIDGE_SCRIPT, read from its own file.
const bridgeProgram = readFileSync(resolve(dirname(fileURLToPath(import.meta.url)), '../src/coord/bridge.sh'), 'utf8');
const toast = (page: Page) => page.locator('.toast-text');

interface Rig {
  sshd: Sshd;
  host: Host;
  /** The sshd user's home as its sessions and SFTP see it. */
  remoteHome: string;
}

/**
 * An sshd with a home of its own, a host that trusts it, and the saved entry "rig" that logs in
 * with the rig's key; all put away when the test ends.
 */
async function openRig(page: Page, hosts: Hosts): Promise<Rig> {
  const remoteHome = mkdtempSync(join(tmpdir(), 'quorvane-e2e-remote-'));
  hosts.defer(() => rmSync(remoteHome, { recursive: true, force: true }));
  const sshd = await startSshd({ home: remoteHome });
  hosts.defer(() => sshd.stop());
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi'], makeHome(), [withSecretService]);
  await page.goto(host.url);
  await backendCall(page, host, 'trust_host_key', { host: '127.0.0.1', port: sshd.port, detail: sshd.hostKeyDetail });
  const entry = { id: '', kind: 'ssh', name: 'rig', host: '127.0.0.1', port: sshd.port, user: sshd.user, auth: 'key', keyRef: sshd.clientKey, tags: [] };
  await backendCall(page, host, 'save_server', { server: entry });
  await page.reload();
  await expect(page.locator('.srow', { hasText: 'rig' })).toBeVisible();
  return { sshd, host, remoteHome };
}

test('"New key" then "Install public key" adds the key once; a second install says it was already there', async ({ page, hosts }) => {
  const rig = await openRig(page, hosts);
  await page.locator('.srow', { hasText: 'rig' }).click({ button: 'right' });
  await page.locator('.tab-menu').getByText('Edit', { exact: true }).click();
  const editor = page.getByTestId('server-editor');
  const keyPath = editor.getByPlaceholder('keys/id_ed25519 (relative = portable)');
  await expect(keyPath).toHaveValue(rig.sshd.clientKey);
  await editor.getByRole('button', { name: 'New key' }).click();
  await expect(toast(page)).toHaveText('Key created — public key copied to clipboard');
  const made = await keyPath.inputValue();
  expect(made).not.toBe(rig.sshd.clientKey);
  const publicKey = readFileSync(`${made}.pub`, 'utf8').trim();

  // The login still uses the saved key; the new one is only what gets installed.
  const install = editor.getByRole('button', { name: 'Install public key on this server' });
  await install.click();
  await expect(toast(page)).toHaveText('Public key installed ✓ — key auth is ready', { timeout: 20_000 });
  const authorized = join(rig.remoteHome, '.ssh', 'authorized_keys');
  expect(readFileSync(authorized, 'utf8')).toBe(`${publicKey}\n`);
  expect(statSync(authorized).mode & 0o777).toBe(0o600);

  await install.click();
  await expect(toast(page)).toHaveText('Key was already installed ✓', { timeout: 20_000 });
  expect(readFileSync(authorized, 'utf8')).toBe(`${publicKey}\n`);
});

test('on a host without start-up files the bridge install makes none and says what to add', async ({ page, hosts }) => {
  const rig = await openRig(page, hosts);
  await page.locator('.srow', { hasText: 'rig' }).click({ button: 'right' });
  await page.locator('.tab-menu').getByText('Install remote bridge', { exact: true }).click();
  const program = join(rig.remoteHome, '.quorvane', 'quorvane');
  await expect(toast(page)).toHaveText(
    `Bridge installed — ${program}. This host has no .bashrc or .zshrc, so none was changed: add export PATH="$HOME/.quorvane:$PATH" to your shell's start-up file to run quorvane by name.`,
    { timeout: 20_000 },
  );
  await expect(page.locator('.toast')).toHaveClass(/toast-info/);
  expect(readFileSync(program, 'utf8')).toBe(bridgeProgram);
  expect(existsSync(join(rig.remoteHome, '.bashrc'))).toBe(false);
  expect(existsSync(join(rig.remoteHome, '.zshrc'))).toBe(false);
});

test('the sidebar installs the remote bridge on an SSH entry, and shows a failure as a warning', async ({ page, hosts }) => {
  const rig = await openRig(page, hosts);
  const installFrom = async (name: string) => {
    await page.locator('.srow', { hasText: name }).click({ button: 'right' });
    await page.locator('.tab-menu').getByText('Install remote bridge', { exact: true }).click();
  };
  const program = join(rig.remoteHome, '.quorvane', 'quorvane');
  const bashrc = join(rig.remoteHome, '.bashrc');
  writeFileSync(bashrc, 'alias ll="ls -l"');
  await installFrom('rig');
  await expect(toast(page)).toHaveText(`Bridge installed — ${program}. New shells can run quorvane.`, { timeout: 20_000 });
  await expect(page.locator('.toast')).toHaveClass(/toast-success/);
  expect(readFileSync(program, 'utf8')).toBe(bridgeProgram);
  expect(statSync(program).mode & 0o777).toBe(0o755);
  expect(statSync(dirname(program)).mode & 0o777).toBe(0o700);
  // Installed twice, the start-up file still holds one PATH block, after the user's own line.
  await installFrom('rig');
  await expect(toast(page)).toHaveText(`Bridge installed — ${program}. New shells can run quorvane.`, { timeout: 20_000 });
  expect(readFileSync(bashrc, 'utf8')).toBe('alias ll="ls -l"\n# quorvane remote bridge\nexport PATH="$HOME/.quorvane:$PATH"\n');

  // A server nobody answers on: its connection error, as a warning.
  const closed = { id: '', kind: 'ssh', name: 'gone', host: '127.0.0.1', port: 1, user: 'u', auth: 'key', keyRef: rig.sshd.clientKey, tags: [] };
  await backendCall(page, rig.host, 'save_server', { server: closed });
  await page.reload();
  await installFrom('gone');
  await expect(page.locator('.toast')).toHaveClass(/toast-warn/, { timeout: 20_000 });
  await expect(toast(page)).not.toHaveText(/Installing the bridge|Bridge installed/);
});

test('the palette offers the bridge entries only for an SSH pane, and types the installer and the remover into it', async ({ page, hosts }) => {
  test.setTimeout(60_000);
  const rig = await openRig(page, hosts);
  const palette = page.locator('.palette-input');
  const labels = page.locator('.palette-item .palette-label');
  // Inside a terminal Ctrl+K is the program's own; there the shifted combo opens the palette.
  const openPalette = async (query: string, keys = 'Control+Shift+K') => {
    await page.keyboard.press(keys);
    await expect(palette).toBeFocused();
    await palette.fill(query);
  };
  // No pane at all: nothing to type into.
  await openPalette('remote bridge', 'Control+K');
  await expect(labels.filter({ hasText: /remote bridge/ })).toHaveCount(0);
  await palette.press('Escape');

  const row = page.locator('.srow', { hasText: 'rig' });
  await row.click();
  await expect(row.locator('.srow-glyph')).toHaveClass(/connected/, { timeout: 20_000 });
  const pane = page.locator('.tab-layout:visible .xterm');
  await pane.click();
  const program = join(rig.remoteHome, '.quorvane', 'quorvane');
  await openPalette('install remote bridge');
  await expect(labels.first()).toHaveText('Install remote bridge — use quorvane from this remote pane');
  await palette.press('Enter');
  await expect(toast(page)).toHaveText('Command sent to the terminal — check it ran at the shell prompt');
  // The typed text echoes the message it prints, so the file itself tells that the shell ran it.
  await expect.poll(() => existsSync(program) && readFileSync(program, 'utf8'), { timeout: 20_000 }).toBe(bridgeProgram);

  await pane.click();
  await openPalette('remove remote bridge');
  await expect(labels.first()).toHaveText('Remove remote bridge (this host)');
  await palette.press('Enter');
  await expect.poll(() => existsSync(program), { timeout: 20_000 }).toBe(false);
});
