// Rows dragged between the SFTP window's panes, and files dropped on it from the desktop. The
// window host reports a desktop drop as an event; here the test hands the page that event on its
// own socket, the rest runs against the real back end and sshd.
import { existsSync, mkdirSync, readdirSync, truncateSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page, WebSocketRoute } from '@playwright/test';
import { expect, test } from './fixtures';
import { localRow, openWindow, status } from './sftpRig';

const pane = (page: Page, side: 'local' | 'remote') => page.getByTestId(`sftp-pane-${side}`);

async function dragRow(page: Page, from: 'local' | 'remote', name: string, to: 'local' | 'remote', during?: () => Promise<void>) {
  const row = (await pane(page, from).locator('.sftp-row', { hasText: name }).locator('.sftp-name').boundingBox())!;
  const target = (await pane(page, to).locator('.sftp-list').boundingBox())!;
  await page.mouse.move(row.x + 5, row.y + row.height / 2);
  await page.mouse.down();
  await page.mouse.move(row.x + 9, row.y + row.height / 2);
  await page.mouse.move(target.x + target.width / 2, target.y + target.height / 2, { steps: 4 });
  await during?.();
  await page.mouse.up();
}

/** Reopens the window with its socket routed, so the test can push the window host's events. */
async function withHostEvents(page: Page): Promise<(event: string, payload: unknown) => void> {
  let socket: WebSocketRoute | null = null;
  await page.routeWebSocket(/\/ws\?/, (ws) => {
    ws.connectToServer();
    if (new URL(ws.url()).searchParams.get('window') === 'sftp-rig') socket = ws;
  });
  await page.reload();
  await expect.poll(() => socket !== null).toBe(true);
  return (event, payload) => socket!.send(JSON.stringify({ event, payload }));
}

test.describe('dragging into the SFTP window', () => {
  test('rows dragged onto the other pane are sent there; let go on their own pane they stay', async ({ page, hosts }) => {
    const rig = await openWindow(page, hosts, true, (home, jail) => {
      writeFileSync(join(home, 'up1.txt'), '1');
      writeFileSync(join(home, 'up2.txt'), '2');
      writeFileSync(join(jail, 'down.txt'), 'd');
    });
    await expect(status(page)).toContainText('1 items', { timeout: 20_000 });
    await localRow(page, 'up1.txt').click();
    await localRow(page, 'up2.txt').click({ modifiers: ['Control'] });
    await dragRow(page, 'local', 'up1.txt', 'local');
    await expect(pane(page, 'local').locator('.sftp-row.selected')).toHaveCount(2);
    expect(readdirSync(rig.jail)).toEqual(['down.txt']);

    await dragRow(page, 'local', 'up1.txt', 'remote', async () => {
      await expect(page.locator('.sftp-ghost')).toHaveText('→ 2 item(s)');
      await expect(pane(page, 'remote')).toHaveClass(/\bdrag-target\b/);
      await expect(pane(page, 'local')).not.toHaveClass(/\bdrag-target\b/);
      await expect(page.locator('body')).toHaveClass(/\bsftp-dragging\b/);
    });
    await expect(status(page)).toContainText('✔ uploaded 2 file(s)', { timeout: 20_000 });
    expect(readdirSync(rig.jail).sort()).toEqual(['down.txt', 'up1.txt', 'up2.txt']);
    await expect(page.locator('.sftp-ghost')).toHaveCount(0);
    await expect(page.locator('body')).not.toHaveClass(/\bsftp-dragging\b/);

    // An unselected row goes alone.
    await dragRow(page, 'remote', 'down.txt', 'local');
    await expect(status(page)).toContainText('✔ downloaded 1 file(s)', { timeout: 20_000 });
    expect(existsSync(join(rig.home, 'down.txt'))).toBe(true);
  });

  test('files dropped from the desktop go to the remote folder; a conflict refused moves none; a cancel ends as its error', async ({ page, hosts }) => {
    test.setTimeout(120_000);
    const rig = await openWindow(page, hosts, true, (home, jail) => {
      mkdirSync(join(home, 'desk'));
      for (const name of ['one.txt', 'two.txt', 'clash.txt']) writeFileSync(join(home, 'desk', name), name);
      for (const name of ['big1.bin', 'big2.bin']) {
        writeFileSync(join(home, 'desk', name), '');
        truncateSync(join(home, 'desk', name), 512 * 1024 * 1024);
      }
      mkdirSync(join(jail, 'in'));
      writeFileSync(join(jail, 'in', 'clash.txt'), 'remote');
    });
    const desk = (name: string) => join(rig.home, 'desk', name);
    const hostEvent = await withHostEvents(page);
    await expect(status(page)).toContainText('1 items', { timeout: 20_000 });
    await pane(page, 'remote').locator('.sftp-row', { hasText: 'in' }).dblclick();
    await expect(pane(page, 'remote').locator('.sftp-row', { hasText: 'clash.txt' })).toBeVisible({ timeout: 20_000 });

    hostEvent('window-drag-drop', { type: 'enter' });
    await expect(page.getByTestId('sftp-window')).toHaveClass(/\bdrop\b/);
    hostEvent('window-drag-drop', { type: 'leave' });
    await expect(page.getByTestId('sftp-window')).not.toHaveClass(/\bdrop\b/);

    hostEvent('window-drag-drop', { type: 'enter' });
    hostEvent('window-drag-drop', { type: 'drop', paths: [desk('one.txt'), desk('clash.txt')] });
    await expect(page.getByTestId('sftp-window')).not.toHaveClass(/\bdrop\b/);
    await expect(page.locator('.confirm-msg')).toContainText('"clash.txt" already exists');
    // A second drop while the first is still asking is ignored.
    hostEvent('window-drag-drop', { type: 'drop', paths: [desk('two.txt')] });
    await page.locator('.confirm-actions .btn:not(.danger)').click();
    await expect(page.locator('.confirm-msg')).toHaveCount(0);
    expect(readdirSync(join(rig.jail, 'in'))).toEqual(['clash.txt']);

    hostEvent('window-drag-drop', { type: 'drop', paths: [desk('one.txt'), desk('two.txt')] });
    await expect(status(page)).toContainText('✔ uploaded 2 file(s)', { timeout: 20_000 });
    expect(readdirSync(join(rig.jail, 'in')).sort()).toEqual(['clash.txt', 'one.txt', 'two.txt']);

    hostEvent('window-drag-drop', { type: 'drop', paths: [desk('big1.bin'), desk('big2.bin')] });
    await expect(status(page).locator('.sftp-status-text')).toContainText('big1.bin', { timeout: 30_000 });
    await page.locator('.sftp-cancel').click();
    await expect(status(page)).toContainText('error: cancelled', { timeout: 30_000 });
    expect(readdirSync(join(rig.jail, 'in')).sort()).toEqual(['clash.txt', 'one.txt', 'two.txt']);
  });
});
