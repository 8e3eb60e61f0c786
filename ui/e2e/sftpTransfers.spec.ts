// The SFTP window's account of its transfers: the batch position and speed while a file is under
// way, and the log of every file with how it ended.
import { symlinkSync, truncateSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from './fixtures';
import { openWindow, selectLocal, status } from './sftpRig';

test.describe('the SFTP window’s transfers', () => {
  test('a batch shows its position and speed, and the log keeps each file’s end', async ({ page, hosts }) => {
    test.setTimeout(120_000);
    await openWindow(page, hosts, true, (home) => {
      // Large enough to be under way for several speed samples.
      writeFileSync(join(home, 'big.bin'), '');
      truncateSync(join(home, 'big.bin'), 768 * 1024 * 1024);
      symlinkSync(join(home, 'gone'), join(home, 'lost.txt'));
      writeFileSync(join(home, 'small.txt'), 'small');
    });
    await expect(status(page)).toContainText('0 items', { timeout: 20_000 });
    await page.locator('.sftp-xfer-toggle').click();
    await expect(page.getByTestId('sftp-xfers')).toContainText('No transfers yet');

    await selectLocal(page, ['big.bin', 'lost.txt', 'small.txt']);
    await page.getByTestId('sftp-pane-local').locator('.sftp-selbar .btn.primary').click();
    const line = status(page).locator('.sftp-status-text');
    await expect(line).toContainText('[1/3] big.bin — ', { timeout: 30_000 });
    await expect(line).toContainText(' / 768.0 MB');
    await expect(line).toHaveText(/ · \d+(\.\d)? (B|KB|MB|GB)\/s$/, { timeout: 30_000 });
    await expect(page.locator('.sftp-xfer-toggle')).toHaveClass(/\blive\b/);
    await expect(page.locator('.sftp-xfer-row.run .xfer-state')).toHaveText(/^\d+%$/);

    await expect(status(page)).toContainText('error: ', { timeout: 90_000 });
    // A file that could not even be opened never started, so it has no row of its own.
    const rows = page.locator('.sftp-xfer-row');
    await expect(rows).toHaveCount(2);
    await expect(rows.nth(0)).toHaveClass(/\bok\b/);
    await expect(rows.nth(0).locator('.xfer-size')).toHaveText('768.0 MB');
    await expect(rows.nth(1).locator('.xfer-name')).toHaveText('small.txt');
    await expect(rows.nth(1).locator('.xfer-state')).toHaveText('✔');
    await expect(rows.locator('.xfer-dir.up')).toHaveCount(2);
    await expect(page.locator('.sftp-xfer-toggle')).toHaveText(/2$/);
    await expect(page.locator('.sftp-xfer-toggle')).not.toHaveClass(/\blive\b/);

    await page.getByTestId('sftp-xfers').getByRole('button', { name: 'Clear' }).click();
    await expect(page.getByTestId('sftp-xfers')).toContainText('No transfers yet');
    await page.locator('.sftp-xfer-toggle').click();
    await expect(page.getByTestId('sftp-xfers')).toHaveCount(0);
  });
});
