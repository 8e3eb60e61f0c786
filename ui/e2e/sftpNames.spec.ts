// File names that are not UTF-8 in the SFTP window, against a real sshd and the real local disk:
// two names that differ only in such a byte show the same label, yet each row acts on its own file.
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { localRow, openWindow, status } from './sftpRig';

const pane = (page: Page, side: 'local' | 'remote') => page.getByTestId(`sftp-pane-${side}`);
const menuItem = (page: Page, label: string) => page.locator('.tab-menu .item', { hasText: label });

// "caf" + one Latin-1 byte + ".txt", as the bytes of a name.
const cafe = (byte: number) => Buffer.concat([Buffer.from('caf'), Buffer.from([byte]), Buffer.from('.txt')]);
const at = (folder: string, ...names: Buffer[]) => Buffer.concat([Buffer.from(folder), ...names.flatMap((n) => [Buffer.from('/'), n])]);
const label = 'caf\uFFFD.txt';

// The folder's files (its folders left out) as {name bytes in hex: contents}.
function filesIn(folder: Buffer | string): Record<string, string> {
  const found: Record<string, string> = {};
  for (const entry of readdirSync(folder, { encoding: 'buffer', withFileTypes: true })) {
    if (entry.isFile()) found[hex(entry.name)] = readFileSync(Buffer.concat([Buffer.from(folder), Buffer.from('/'), entry.name]), 'utf8');
  }
  return found;
}
const hex = (name: Buffer | string) => Buffer.from(name).toString('hex');

test.describe('names that are not UTF-8 in the SFTP window', () => {
  test('each of two rows with one label is downloaded, renamed and deleted as its own file, and a folder of them goes up whole', async ({ page, hosts }) => {
    test.setTimeout(90_000);
    const pack = Buffer.concat([Buffer.from('pack'), Buffer.from([0xff])]);
    const rig = await openWindow(page, hosts, true, (home, jail) => {
      writeFileSync(at(jail, cafe(0xe9)), 'e9');
      writeFileSync(at(jail, cafe(0xe8)), 'e8');
      mkdirSync(at(home, pack));
      writeFileSync(at(home, pack, cafe(0xe9)), 'up e9');
      writeFileSync(at(home, pack, cafe(0xe8)), 'up e8');
    });
    await expect(status(page)).toContainText('2 items', { timeout: 20_000 });
    const rows = pane(page, 'remote').locator('.sftp-row', { hasText: label });
    await expect(rows).toHaveCount(2);

    await rows.nth(0).click();
    await rows.nth(1).click({ modifiers: ['Control'] });
    await pane(page, 'remote').locator('.sftp-selbar .btn.primary').click();
    await expect(status(page)).toContainText('downloaded 2 file(s)', { timeout: 20_000 });
    const local = filesIn(rig.home);
    expect(local[hex(cafe(0xe9))]).toBe('e9');
    expect(local[hex(cafe(0xe8))]).toBe('e8');

    // Whichever of the two the first row is, the rename takes that one and leaves the other.
    await rows.nth(0).click();
    await rows.nth(0).click({ button: 'right' });
    await menuItem(page, 'Rename').click();
    await pane(page, 'remote').locator('.sftp-rename').fill('renamed.txt');
    await pane(page, 'remote').locator('.sftp-rename').press('Enter');
    await expect(pane(page, 'remote').locator('.sftp-row', { hasText: 'renamed.txt' })).toBeVisible({ timeout: 20_000 });
    const renamed = filesIn(rig.jail);
    expect(Object.keys(renamed)).toHaveLength(2);
    const kept = renamed[hex(cafe(0xe9))] === undefined ? cafe(0xe8) : cafe(0xe9);
    expect([renamed[hex('renamed.txt')], renamed[hex(kept)]].sort()).toEqual(['e8', 'e9']);

    await rows.getByTitle('Delete').click();
    await expect(page.locator('.confirm-msg')).toHaveText(`Delete "${label}"?`);
    await page.locator('.confirm-actions .btn.danger').click();
    await expect(rows).toHaveCount(0, { timeout: 20_000 });
    expect(Object.keys(filesIn(rig.jail))).toEqual([hex('renamed.txt')]);

    await localRow(page, 'pack\uFFFD').getByTitle('Upload to remote').click();
    await expect(status(page)).toContainText('uploaded 1 file(s)', { timeout: 20_000 });
    expect(filesIn(at(rig.jail, pack))).toEqual({ [hex(cafe(0xe9))]: 'up e9', [hex(cafe(0xe8))]: 'up e8' });
  });
});
