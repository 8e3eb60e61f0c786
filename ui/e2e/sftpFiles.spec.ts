// The SFTP window's own file work: what a pane shows (filter, hidden files), which rows a click
// selects, and new folders, renames and the trash, against a real sshd and the real local disk.
import { existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { localRow, openWindow, status } from './sftpRig';

const pane = (page: Page, side: 'local' | 'remote') => page.getByTestId(`sftp-pane-${side}`);
const remoteRow = (page: Page, name: string) => pane(page, 'remote').locator('.sftp-row', { hasText: name });
const shownNames = (page: Page, side: 'local' | 'remote') => pane(page, side).locator('.sftp-row .sftp-name').allTextContents();
const menuItem = (page: Page, label: string) => page.locator('.tab-menu .item', { hasText: label });

test.describe('the SFTP window’s panes', () => {
  test('the filter and the hidden-files switch decide the rows, the switch is remembered, and Shift picks a range', async ({ page, hosts }) => {
    await openWindow(page, hosts, true, (_home, jail) => {
      for (const name of ['.secret', 'alpha.txt', 'beta.txt', 'gamma.txt', 'delta.log']) writeFileSync(join(jail, name), name);
    });
    await expect(status(page)).toContainText('5 items', { timeout: 20_000 });
    expect(await shownNames(page, 'remote')).toEqual(['alpha.txt', 'beta.txt', 'delta.log', 'gamma.txt']);

    // Compared in lower case: "A.T" keeps the three ".txt" names.
    await pane(page, 'remote').locator('.sftp-filter-input').fill('A.T');
    await expect.poll(() => shownNames(page, 'remote')).toEqual(['alpha.txt', 'beta.txt', 'gamma.txt']);
    await pane(page, 'remote').getByTitle('Clear filter').click();
    await expect.poll(() => shownNames(page, 'remote')).toHaveLength(4);

    await pane(page, 'remote').getByTitle('Show hidden files').click();
    await expect.poll(() => shownNames(page, 'remote')).toEqual(['.secret', 'alpha.txt', 'beta.txt', 'delta.log', 'gamma.txt']);
    await page.reload();
    await expect(status(page)).toContainText('5 items', { timeout: 20_000 });
    await expect.poll(() => shownNames(page, 'remote')).toHaveLength(5);
    await expect(pane(page, 'remote').getByTitle('Show hidden files')).toHaveClass(/\bon\b/);

    await remoteRow(page, 'alpha.txt').click();
    await remoteRow(page, 'delta.log').click({ modifiers: ['Shift'] });
    await expect(pane(page, 'remote').locator('.sftp-row.selected .sftp-name')).toHaveText(['alpha.txt', 'beta.txt', 'delta.log']);
    await expect(pane(page, 'remote').locator('.sftp-selbar')).toContainText('3 selected');
    // Ctrl with Shift adds the range to what is selected; a click beside the rows clears it all.
    await remoteRow(page, 'gamma.txt').click({ modifiers: ['Control'] });
    await remoteRow(page, '.secret').click({ modifiers: ['Shift', 'Control'] });
    await expect(pane(page, 'remote').locator('.sftp-row.selected')).toHaveCount(5);
    const list = (await pane(page, 'remote').locator('.sftp-list').boundingBox())!;
    const last = (await pane(page, 'remote').locator('.sftp-row').last().boundingBox())!;
    await pane(page, 'remote').locator('.sftp-list').click({ position: { x: 20, y: last.y + last.height + 10 - list.y } });
    await expect(pane(page, 'remote').locator('.sftp-row.selected')).toHaveCount(0);
    await expect(pane(page, 'remote').locator('.sftp-selbar')).toHaveCount(0);
  });

  test('new folders and renames on both sides, and a local delete that goes to the trash', async ({ page, hosts }) => {
    const rig = await openWindow(page, hosts, true, (home, jail) => {
      writeFileSync(join(home, 'draft.txt'), 'd');
      writeFileSync(join(home, 'old.txt'), 'o');
      mkdirSync(join(jail, 'srv'));
    });
    await expect(status(page)).toContainText('1 items', { timeout: 20_000 });
    await expect(localRow(page, 'draft.txt')).toBeVisible();

    await pane(page, 'local').locator('.sftp-toolbar').getByTitle('+ Folder').click();
    await pane(page, 'local').locator('.sftp-newdir').fill('  made  ');
    await pane(page, 'local').locator('.sftp-newdir').press('Enter');
    await expect(localRow(page, 'made')).toBeVisible();
    expect(existsSync(join(rig.home, 'made'))).toBe(true);
    // Escape throws a typed name away.
    await pane(page, 'local').locator('.sftp-toolbar').getByTitle('+ Folder').click();
    await pane(page, 'local').locator('.sftp-newdir').fill('never');
    await pane(page, 'local').locator('.sftp-newdir').press('Escape');
    await expect(pane(page, 'local').locator('.sftp-newdir')).toHaveCount(0);
    expect(existsSync(join(rig.home, 'never'))).toBe(false);

    await localRow(page, 'draft.txt').click({ button: 'right' });
    await menuItem(page, 'Rename').click();
    await pane(page, 'local').locator('.sftp-rename').fill('final.txt');
    await pane(page, 'local').locator('.sftp-rename').press('Enter');
    await expect(localRow(page, 'final.txt')).toBeVisible();
    expect(readdirSync(rig.home)).toContain('final.txt');
    expect(readdirSync(rig.home)).not.toContain('draft.txt');

    await pane(page, 'remote').locator('.sftp-toolbar').getByTitle('+ Folder').click();
    await pane(page, 'remote').locator('.sftp-newdir').fill('fresh');
    await pane(page, 'remote').locator('.sftp-newdir').press('Enter');
    await expect(status(page)).toContainText('2 items', { timeout: 20_000 });
    // Leaving the rename field commits it.
    await remoteRow(page, 'srv').click({ button: 'right' });
    await menuItem(page, 'Rename').click();
    await pane(page, 'remote').locator('.sftp-rename').fill('served');
    await pane(page, 'remote').locator('.sftp-filter-input').click();
    await expect(remoteRow(page, 'served')).toBeVisible({ timeout: 20_000 });
    expect(readdirSync(rig.jail).sort()).toEqual(['fresh', 'served']);

    await localRow(page, 'old.txt').getByTitle('Move to Trash').click();
    await expect(page.locator('.confirm-msg')).toHaveText('Move "old.txt" to the Trash?');
    await page.locator('.confirm-actions .btn.danger').click();
    await expect(status(page)).toContainText('moved 1 item(s) to the Trash');
    await expect(localRow(page, 'old.txt')).toHaveCount(0);
    expect(existsSync(join(rig.home, 'old.txt'))).toBe(false);
    expect(readdirSync(join(rig.home, 'data', 'Trash', 'files'))).toContain('old.txt');
  });
});
