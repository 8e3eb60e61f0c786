// The SFTP window's column widths and pane split: dragged by their handles, kept for the next
// opening, and a stored value out of bounds falls back to the default.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { openWindow, status } from './sftpRig';

const width = async (page: Page, selector: string) => (await page.locator(selector).first().boundingBox())!.width;

async function drag(page: Page, selector: string, dx: number) {
  const box = (await page.locator(selector).first().boundingBox())!;
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx / 2, y);
  await page.mouse.move(x + dx, y);
  await page.mouse.up();
}

test('column widths and the split follow their handles and are there at the next opening', async ({ page, hosts }) => {
  test.setTimeout(60_000);
  await openWindow(page, hosts, true, (_home, jail) => writeFileSync(join(jail, 'a.txt'), 'a'));
  await expect(status(page)).toContainText('1 items', { timeout: 20_000 });
  const size = '[data-testid=sftp-pane-remote] .sftp-row .sftp-size';
  expect(await width(page, size)).toBe(64);
  // Left of the size column: moving left widens it, in both panes alike.
  await drag(page, '[data-testid=sftp-pane-remote] .col-rz >> nth=0', -30);
  expect(await width(page, size)).toBe(94);
  expect(await width(page, '[data-testid=sftp-pane-local] .sftp-cols .c-size')).toBe(94);
  await drag(page, '[data-testid=sftp-pane-remote] .col-rz >> nth=1', 400);
  expect(await width(page, '[data-testid=sftp-pane-remote] .sftp-cols .c-date')).toBe(48);

  const dual = (await page.locator('.sftp-dual').boundingBox())!;
  const divider = (await page.locator('.sftp-divider').boundingBox())!;
  await drag(page, '.sftp-divider', dual.x + dual.width * 0.3 - (divider.x + divider.width / 2));
  expect(await width(page, '[data-testid=sftp-pane-local]')).toBeCloseTo(dual.width * 0.3 - 3, 0);
  // Past the limit it stops at a quarter.
  await drag(page, '.sftp-divider', -dual.width);
  expect(await width(page, '[data-testid=sftp-pane-local]')).toBeCloseTo(dual.width * 0.25 - 3, 0);

  await page.reload();
  await expect(status(page)).toContainText('1 items', { timeout: 20_000 });
  expect(await width(page, size)).toBe(94);
  expect(await width(page, '[data-testid=sftp-pane-remote] .sftp-cols .c-date')).toBe(48);
  expect(await width(page, '[data-testid=sftp-pane-local]')).toBeCloseTo(dual.width * 0.25 - 3, 0);

  await page.evaluate(() => {
    localStorage.setItem('quorvane.sftpSplit', '90');
    localStorage.setItem('quorvane.sftpCols', '{"size":100}');
  });
  await page.reload();
  await expect(status(page)).toContainText('1 items', { timeout: 20_000 });
  expect(await width(page, '[data-testid=sftp-pane-local]')).toBeCloseTo(dual.width * 0.5 - 3, 0);
  expect(await width(page, size)).toBe(64);
  expect(await width(page, '[data-testid=sftp-pane-remote] .sftp-cols .c-date')).toBe(112);
});
