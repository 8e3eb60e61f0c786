// The SFTP window of a saved server against `quorvane --serve` and a real sshd that serves only
// SFTP, jailed in a folder of the test's own.
import { expect, test } from './fixtures';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, symlinkSync, truncateSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { openWindow, selectLocal, status } from './sftpRig';

test.describe('the SFTP window', () => {
  test('an unknown host key is asked about with its fingerprint; trusting it lists the home folder', async ({ page, hosts }) => {
    const rig = await openWindow(page, hosts, false, (_home, jail) => {
      writeFileSync(join(jail, 'a.txt'), 'a');
      mkdirSync(join(jail, 'sub'));
    });
    const fingerprint = rig.sshd.hostKeyDetail.split(' ')[1];
    await expect(page.locator('.confirm-msg')).toContainText(fingerprint, { timeout: 20_000 });
    await page.locator('.confirm-actions .btn.danger').click();
    await expect(status(page)).toContainText('2 items', { timeout: 20_000 });
    await expect(page.getByTestId('sftp-pane-remote')).toContainText('rig box');
  });

  test('a batch goes on past a file that cannot be read and names its error', async ({ page, hosts }) => {
    const rig = await openWindow(page, hosts, true, (home) => {
      writeFileSync(join(home, 'one.txt'), '1');
      symlinkSync(join(home, 'gone'), join(home, 'two.txt'));
      writeFileSync(join(home, 'three.txt'), '3');
    });
    await expect(status(page)).toContainText('0 items', { timeout: 20_000 });
    await selectLocal(page, ['one.txt', 'two.txt', 'three.txt']);
    await page.getByTestId('sftp-pane-local').locator('.sftp-selbar .btn.primary').click();
    await expect(status(page)).toContainText('error: ', { timeout: 20_000 });
    await expect(status(page)).toContainText('No such file or directory');
    expect(readdirSync(rig.jail).sort()).toEqual(['one.txt', 'three.txt']);
  });

  test('a conflict answered no moves nothing, not even the other files', async ({ page, hosts }) => {
    const rig = await openWindow(page, hosts, true, (home, jail) => {
      writeFileSync(join(home, 'new.txt'), 'n');
      writeFileSync(join(home, 'same.txt'), 'local');
      writeFileSync(join(jail, 'same.txt'), 'remote');
    });
    await expect(status(page)).toContainText('1 items', { timeout: 20_000 });
    await selectLocal(page, ['new.txt', 'same.txt']);
    await page.getByTestId('sftp-pane-local').locator('.sftp-selbar .btn.primary').click();
    await expect(page.locator('.confirm-msg')).toContainText('"same.txt" already exists');
    await page.locator('.confirm-actions .btn:not(.danger)').click();
    await expect(page.locator('.confirm-msg')).toHaveCount(0);
    expect(existsSync(join(rig.jail, 'new.txt'))).toBe(false);
  });

  test('cancelling during the second of three large files ends the batch there', async ({ page, hosts }) => {
    // Big enough that the second file is still on its way when Cancel is pressed.
    test.setTimeout(120_000);
    const big = 512 * 1024 * 1024;
    const rig = await openWindow(page, hosts, true, (home) => {
      for (const name of ['a.bin', 'b.bin', 'c.bin']) {
        writeFileSync(join(home, name), '');
        truncateSync(join(home, name), big);
      }
    });
    await expect(status(page)).toContainText('0 items', { timeout: 20_000 });
    await selectLocal(page, ['a.bin', 'b.bin', 'c.bin']);
    await page.getByTestId('sftp-pane-local').locator('.sftp-selbar .btn.primary').click();
    await expect(status(page).locator('.sftp-status-text')).toContainText('b.bin', { timeout: 60_000 });
    await page.locator('.sftp-cancel').click();
    await expect(status(page)).toContainText('Cancelled (1 done)', { timeout: 30_000 });
    expect(readdirSync(rig.jail).sort()).toEqual(['a.bin']);
  });

  test('closing the window closes its connection', async ({ page, hosts }) => {
    const rig = await openWindow(page, hosts, true, () => {});
    const connections = () =>
      execFileSync('ss', ['-Htn', 'state', 'established', `( sport = :${rig.sshd.port} )`]).toString().trim().split('\n').filter(Boolean).length;
    await expect(status(page)).toContainText('0 items', { timeout: 20_000 });
    expect(connections()).toBe(1);
    await page.close({ runBeforeUnload: true });
    await expect.poll(connections, { timeout: 2_000 }).toBe(0);
  });

  test('a remote delete asks first and removes only what was confirmed', async ({ page, hosts }) => {
    const rig = await openWindow(page, hosts, true, (_home, jail) => {
      writeFileSync(join(jail, 'old.txt'), 'o');
      writeFileSync(join(jail, 'keep.txt'), 'k');
    });
    const deleteButton = (name: string) =>
      page.getByTestId('sftp-pane-remote').locator('.sftp-row', { hasText: name }).locator('.icon.danger');
    await expect(status(page)).toContainText('2 items', { timeout: 20_000 });
    await deleteButton('keep.txt').click();
    await expect(page.locator('.confirm-msg')).toHaveText('Delete "keep.txt"?');
    await page.locator('.confirm-actions .btn:not(.danger)').click();
    await deleteButton('old.txt').click();
    await page.locator('.confirm-actions .btn.danger').click();
    await expect(status(page)).toContainText('1 items', { timeout: 20_000 });
    expect(readdirSync(rig.jail)).toEqual(['keep.txt']);
  });
});
