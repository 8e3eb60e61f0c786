// The SFTP window's test rig: a real sshd that serves only SFTP, jailed in a folder of the
// test's own, a saved server for it, and `quorvane --serve` showing that server's SFTP window,
// all put away when the test ends.
import { test, type Page } from '@playwright/test';
import { chmodSync, mkdtempSync, rmSync } from 'node:fs';
import type { Hosts } from './fixtures';
import { backendCall, makeHome, withSecretService, type Host } from './host';
import { englishWithoutWebgl } from './pageSetup';
import { startSshd, type Sshd } from './sshd';

export interface Rig {
  sshd: Sshd;
  host: Host;
  jail: string;
  home: string;
}

export async function openWindow(page: Page, hosts: Hosts, trusted: boolean, fill: (home: string, jail: string) => void): Promise<Rig> {
  // Every component of a chroot folder must be root's and writable by nobody else: not under /tmp.
  test.skip(process.getuid?.() !== 0, 'the SFTP jail is a chroot folder in /run, which only root can make and serve');
  const jail = mkdtempSync('/run/quorvane-e2e-jail-');
  chmodSync(jail, 0o755);
  hosts.defer(() => rmSync(jail, { recursive: true, force: true }));
  const sshd = await startSshd({ sftpRoot: jail });
  hosts.defer(() => sshd.stop());
  // A real credential store: connecting to a saved server reads its secret.
  const host = await hosts.start(['--multi'], makeHome(), [withSecretService]);
  await englishWithoutWebgl(page);
  await page.goto(host.url);
  const server = { id: 'rig', kind: 'ssh', name: 'rig box', host: '127.0.0.1', port: sshd.port, user: sshd.user, auth: 'key', keyRef: sshd.clientKey, tags: [] };
  await backendCall(page, host, 'save_server', { server });
  if (trusted) await backendCall(page, host, 'trust_host_key', { host: '127.0.0.1', port: sshd.port, detail: sshd.hostKeyDetail });
  const { home } = (await backendCall(page, host, 'local_special_dirs', {})) as { home: string };
  fill(home, jail);
  await page.goto(`${host.url}&sftp=rig`);
  return { sshd, host, jail, home };
}

export const status = (page: Page) => page.getByTestId('sftp-status');
export const localRow = (page: Page, name: string) => page.getByTestId('sftp-pane-local').locator('.sftp-row', { hasText: name });

export async function selectLocal(page: Page, names: string[]) {
  for (const [i, name] of names.entries()) await localRow(page, name).click({ modifiers: i === 0 ? [] : ['Control'] });
}
