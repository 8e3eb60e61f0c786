// What the SFTP window shows: every view's marks drawn with real glyphs and its controls in the
// page's look, whole dates in the date column, and an empty local folder saying so.
import { mkdirSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { defaultLookControls, missingGlyphs, type Finding } from './look';
import { localRow, openWindow, status } from './sftpRig';

const pane = (page: Page, side: 'local' | 'remote') => page.getByTestId(`sftp-pane-${side}`);

test('every view of the SFTP window draws its marks with real glyphs, its controls in the page\'s look and whole dates', async ({ page, hosts }, testInfo) => {
  test.setTimeout(60_000);
  await openWindow(page, hosts, true, (home, jail) => {
    writeFileSync(join(home, 'notes.txt'), 'n');
    mkdirSync(join(home, 'docs'));
    writeFileSync(join(jail, 'remote.log'), 'r');
    mkdirSync(join(jail, 'srv'));
    // Two digits in every place of the date, the widest it gets.
    const wide = new Date(2026, 11, 16, 11, 18);
    utimesSync(join(jail, 'remote.log'), wide, wide);
  });
  const findings: (Finding & { view: string })[] = [];
  const look = async (view: string) => {
    const path = testInfo.outputPath(`sftp-${view.replace(/\W+/g, '-')}.png`);
    await page.screenshot({ path });
    await testInfo.attach(view, { path });
    for (const f of await missingGlyphs(page)) findings.push({ view, what: `missing glyph ${f.what}`, where: f.where });
    for (const f of await defaultLookControls(page)) findings.push({ view, ...f });
  };
  await expect(status(page)).toContainText('2 items', { timeout: 20_000 });
  await expect(localRow(page, 'notes.txt')).toBeVisible();
  await look('both panes');

  const date = pane(page, 'remote').locator('.sftp-row', { hasText: 'remote.log' }).locator('.sftp-mtime');
  await expect(date).toHaveText('2026-12-16 11:18');
  const cut = await date.evaluate((el) => el.scrollWidth > el.clientWidth);
  expect(cut, 'the date column cuts its date').toBe(false);

  await localRow(page, 'notes.txt').click();
  await expect(pane(page, 'local').locator('.sftp-selbar')).toBeVisible();
  await look('selection bar');
  await localRow(page, 'notes.txt').click({ button: 'right' });
  await expect(page.locator('.tab-menu')).toBeVisible();
  await look('row menu');
  await page.keyboard.press('Escape');
  await page.mouse.click(5, 5);
  await expect(page.locator('.tab-menu')).toHaveCount(0);
  await pane(page, 'remote').locator('.sftp-list').click({ button: 'right', position: { x: 40, y: 120 } });
  await expect(page.locator('.tab-menu')).toBeVisible();
  await look('list menu');
  await page.locator('.tab-menu .item', { hasText: 'Folder' }).click();
  await expect(pane(page, 'remote').locator('.sftp-newdir')).toBeVisible();
  await pane(page, 'remote').locator('.sftp-filter-input').fill('x');
  await look('new folder and filter');
  await pane(page, 'remote').locator('.sftp-filter-input').fill('');
  await page.locator('.sftp-xfer-toggle').click();
  await expect(page.locator('.sftp-xfers')).toBeVisible();
  await look('transfers panel');
  await page.locator('.sftp-xfer-toggle').click();

  await localRow(page, 'notes.txt').click();
  await page.keyboard.press('Delete');
  await expect(page.locator('.confirm-msg')).toBeVisible();
  await look('delete question');
  await page.locator('.confirm-actions .btn:not(.danger)').click();

  expect(findings).toEqual([]);
});

test('an empty local folder says it is empty, and one whose entries are all hidden says why nothing shows', async ({ page, hosts }) => {
  test.setTimeout(60_000);
  const rig = await openWindow(page, hosts, true, (home) => {
    writeFileSync(join(home, '.profile-only'), 'p');
    mkdirSync(join(home, 'void'));
  });
  await expect(status(page)).toContainText('0 items', { timeout: 20_000 });
  const local = pane(page, 'local');
  await expect(localRow(page, 'void')).toBeVisible();
  await local.locator('.sftp-filter-input').fill('nothing-like-this');
  await expect(local.locator('.sftp-empty')).toHaveText('Nothing to show: the filter or the hidden-files switch hides every entry');
  await local.locator('.sftp-filter-input').fill('');
  await localRow(page, 'void').dblclick();
  await expect(local.locator('.sftp-path')).toHaveText(join(rig.home, 'void'));
  await expect(local.locator('.sftp-empty')).toHaveText('This folder is empty');
  await expect(local.locator('.sftp-empty')).not.toContainText(rig.home);
});
