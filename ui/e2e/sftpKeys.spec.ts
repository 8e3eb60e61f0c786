// The SFTP window's context menus, keys and typed paths, against a real sshd.
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { backendCall } from './host';
import { expect, test } from './fixtures';
import { openWindow, status } from './sftpRig';

const pane = (page: Page, side: 'local' | 'remote') => page.getByTestId(`sftp-pane-${side}`);
const remoteRow = (page: Page, name: string) => pane(page, 'remote').locator('.sftp-row', { hasText: name });
const menuItems = (page: Page) => page.locator('.tab-menu .item');
const selectedNames = (page: Page) => pane(page, 'remote').locator('.sftp-row.selected .sftp-name');

async function rightClickBesideRows(page: Page, side: 'local' | 'remote') {
  const list = pane(page, side).locator('.sftp-list');
  const box = (await list.boundingBox())!;
  await list.click({ button: 'right', position: { x: 30, y: box.height - 5 } });
}

test.describe('the SFTP window’s menus and keys', () => {
  test('menus on rows and beside them, Ctrl+A within the filter, Delete, F5 and Backspace', async ({ page, hosts }) => {
    test.setTimeout(90_000);
    const rig = await openWindow(page, hosts, true, (home, jail) => {
      mkdirSync(join(home, 'inside'));
      mkdirSync(join(jail, 'sub'));
      writeFileSync(join(jail, 'sub', 'inner.txt'), 'i');
      for (const name of ['a.txt', 'b.txt', 'c.log']) writeFileSync(join(jail, name), name);
    });
    await expect(status(page)).toContainText('4 items', { timeout: 20_000 });

    await rightClickBesideRows(page, 'remote');
    await expect(menuItems(page)).toHaveText(['+ Folder', '⟳ Refresh', 'Select all']);
    await menuItems(page).filter({ hasText: 'Select all' }).click();
    await expect(selectedNames(page)).toHaveCount(4);
    // A right click on a selected row acts on the whole selection; editing is the clicked file's.
    await remoteRow(page, 'b.txt').click({ button: 'right' });
    await expect(menuItems(page)).toHaveText(['← Download to the local folder (4)', '✎ Edit (auto-upload)', 'Copy path', 'Delete (4)']);
    await page.keyboard.press('Escape');
    await expect(page.locator('.tab-menu')).toHaveCount(0);
    // On a row outside the selection it acts on that row alone.
    await remoteRow(page, 'a.txt').click();
    await remoteRow(page, 'sub').click({ button: 'right' });
    await expect(selectedNames(page)).toHaveText(['sub']);
    await expect(menuItems(page)).toHaveText(['Open', '← Download to the local folder', 'Rename', 'Copy path', 'Delete']);
    await page.mouse.click(5, 5);
    await expect(page.locator('.tab-menu')).toHaveCount(0);
    await remoteRow(page, 'a.txt').click({ button: 'right' });
    await expect(menuItems(page)).toHaveText(['← Download to the local folder', '✎ Edit (auto-upload)', 'Rename', 'Copy path', 'Delete']);
    await menuItems(page).filter({ hasText: 'Copy path' }).click();
    await expect(status(page)).toContainText('Path copied');

    await pane(page, 'remote').locator('.sftp-filter-input').fill('txt');
    await remoteRow(page, 'a.txt').click();
    await page.keyboard.press('Control+a');
    await expect(selectedNames(page)).toHaveText(['a.txt', 'b.txt']);
    // In a field the keys are the field's.
    await pane(page, 'remote').locator('.sftp-filter-input').press('Control+a');
    await pane(page, 'remote').locator('.sftp-filter-input').press('Backspace');
    await expect(pane(page, 'remote').locator('.sftp-filter-input')).toHaveValue('');
    await expect(pane(page, 'remote').locator('.sftp-path')).toHaveText('/');

    await remoteRow(page, 'c.log').click();
    await page.keyboard.press('Delete');
    await expect(page.locator('.confirm-msg')).toHaveText('Delete "c.log"?');
    await page.locator('.confirm-actions .btn.danger').click();
    await expect(status(page)).toContainText('3 items', { timeout: 20_000 });
    expect(existsSync(join(rig.jail, 'c.log'))).toBe(false);

    writeFileSync(join(rig.jail, 'late.txt'), 'l');
    await page.keyboard.press('F5');
    await expect(remoteRow(page, 'late.txt')).toBeVisible({ timeout: 20_000 });

    await remoteRow(page, 'sub').dblclick();
    await expect(remoteRow(page, 'inner.txt')).toBeVisible({ timeout: 20_000 });
    await page.keyboard.press('Backspace');
    await expect(pane(page, 'remote').locator('.sftp-path')).toHaveText('/', { timeout: 20_000 });
    await expect(status(page)).toContainText('4 items');
    await page.keyboard.press('Backspace');
    await expect(pane(page, 'remote').locator('.sftp-path')).toHaveText('/');

    // Up from a folder of the test's own: a listing of the shared /tmp could meet files that vanish.
    const localPath = pane(page, 'local').locator('.sftp-path');
    await pane(page, 'local').locator('.sftp-row', { hasText: 'inside' }).dblclick();
    await expect(localPath).toHaveText(join(rig.home, 'inside'));
    await rightClickBesideRows(page, 'local');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Backspace');
    await expect(localPath).toHaveText(rig.home);
  });

  test('a typed path is listed on Enter and thrown away on Escape; one drive shows no drive list', async ({ page, hosts }) => {
    const rig = await openWindow(page, hosts, true, (_home, jail) => {
      mkdirSync(join(jail, 'deep'));
      mkdirSync(join(jail, 'deep', 'er'));
      writeFileSync(join(jail, 'deep', 'er', 'found.txt'), 'f');
    });
    await expect(status(page)).toContainText('1 items', { timeout: 20_000 });
    const path = pane(page, 'remote').locator('.sftp-path');
    await path.click();
    await pane(page, 'remote').locator('.sftp-path-edit').fill('  /deep/er  ');
    await pane(page, 'remote').locator('.sftp-path-edit').press('Enter');
    await expect(remoteRow(page, 'found.txt')).toBeVisible({ timeout: 20_000 });
    await expect(path).toHaveText('/deep/er');
    await path.click();
    await pane(page, 'remote').locator('.sftp-path-edit').fill('/nowhere');
    await pane(page, 'remote').locator('.sftp-path-edit').press('Escape');
    await expect(path).toHaveText('/deep/er');
    await expect(remoteRow(page, 'found.txt')).toBeVisible();

    const drives = (await backendCall(page, rig.host, 'local_drives', {})) as string[];
    await expect(pane(page, 'local').locator('.sftp-drive')).toHaveCount(drives.length > 1 ? 1 : 0);
  });
});
