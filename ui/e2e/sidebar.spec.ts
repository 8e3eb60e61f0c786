// The sidebar and the server editor in a real browser against `quorvane --serve`.
import type { Locator, Page } from '@playwright/test';
import { expect, test, type Hosts } from './fixtures';
import { backendCall, makeHome, withSecretService, type Host } from './host';
import { englishWithoutWebgl } from './pageSetup';
import { recordCommands, type Sent } from './recordCommands';
import { startSshd } from './sshd';

const search = (page: Page) => page.locator('.tui-search input');
const toast = (page: Page) => page.locator('.toast-text');

async function center(l: Locator): Promise<{ x: number; y: number }> {
  const b = (await l.boundingBox())!;
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
}

async function dragTo(page: Page, from: { x: number; y: number }, to: { x: number; y: number }) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x, from.y + 8, { steps: 2 });
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await page.mouse.up();
}

// A real credential store: whether a password is stored decides whether the prompt opens.
async function open(page: Page, hosts: Hosts): Promise<{ host: Host; sent: Sent[] }> {
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi'], makeHome(), [withSecretService]);
  const sent = recordCommands(page);
  await page.goto(host.url);
  await expect(page.getByTestId('sidebar')).toBeVisible();
  return { host, sent };
}

test.describe('sidebar', () => {
  test('quick connect, dropping a row on a group head, the width limits and auto-hide', async ({ page, hosts }) => {
    const { host, sent } = await open(page, hosts);
    await backendCall(page, host, 'save_folders', { folders: ['Work'] });
    const entry = { id: '', kind: 'ssh', name: 'alpha', host: 'a.example', port: 22, user: 'u', auth: 'key', tags: [] };
    await backendCall(page, host, 'save_server', { server: entry });
    await backendCall(page, host, 'save_server', { server: { ...entry, name: 'beta', folder: 'Work' } });
    await page.reload();
    await expect(page.locator('.srow:not(.adhoc)')).toHaveCount(2);

    await search(page).fill('bob@h:2222');
    const quick = page.locator('.srow.adhoc');
    await expect(quick).toContainText('bob@h:2222');
    await quick.click();
    const prompt = page.getByTestId('password-prompt');
    await expect(prompt).toContainText('bob@h:2222');
    // Not a saved entry: nothing is offered to store its password under.
    await expect(prompt.locator('.pw-save')).toHaveCount(0);
    await prompt.getByRole('button', { name: 'Cancel' }).click();
    await expect(prompt).toHaveCount(0);
    await search(page).fill('a@b@c');
    await expect(quick).toHaveCount(0);
    await search(page).fill('');

    const alpha = page.locator('.srow', { hasText: 'alpha' });
    // Its tools show on hover without heightening the row: a row that moves under a drag
    // slides, and a sliding group head takes no drop.
    const restHeight = (await alpha.boundingBox())!.height;
    await alpha.hover();
    await expect(alpha.locator('.srow-tools')).toBeVisible();
    expect((await alpha.boundingBox())!.height).toBe(restHeight);
    const before = sent.length;
    await dragTo(page, await center(alpha), await center(page.locator('.group-head', { hasText: 'Work' })));
    await expect(page.locator('.srow-group .srow', { hasText: 'alpha' })).toBeVisible();
    const saves = () => sent.slice(before).filter((c) => c.cmd.startsWith('save_server'));
    await expect.poll(() => saves().map((c) => c.cmd)).toEqual([
      'save_server',
      'save_server_order',
    ]);
    const moved = saves()[0].args.server as { name: string; folder: string };
    expect([moved.name, moved.folder]).toEqual(['alpha', 'Work']);
    // A drag is no click: nothing connected.
    await expect(page.locator('.toptabs .ttab')).toHaveCount(0);

    const sidebar = page.getByTestId('sidebar');
    for (const [x, want] of [
      [100, 180],
      [600, 460],
    ]) {
      const edge = await center(page.locator('.sidebar-resize'));
      await dragTo(page, edge, { x, y: edge.y });
      await expect.poll(async () => (await sidebar.boundingBox())!.width).toBe(want);
    }

    // Auto-hide: the rail stays, and the full sidebar is laid over the content while hovered.
    await page.getByTitle('Auto-hide').click();
    await expect(sidebar).toHaveCount(0);
    await page.getByTestId('rail').hover();
    await expect(page.locator('.sidebar-peek .sidebar.overlay')).toBeVisible();
    await page.mouse.move(900, 400);
    await expect(page.locator('.sidebar-peek')).toHaveCount(0);
  });

  test('the editor stops a save on an incomplete forward row and on a bad port, makes a key, then saves', async ({ page, hosts }) => {
    const { sent } = await open(page, hosts);
    await page.locator('.connect-foot').getByRole('button', { name: '+ Add server' }).click();
    const editor = page.getByTestId('server-editor');
    await expect(editor.locator('h2')).toHaveText('New server');
    const field = (label: string) => editor.locator('.field', { has: page.locator(`label:text-is("${label}")`) }).locator('input');
    await field('Host').fill('h.example');
    await field('User').fill('ann');
    await editor.getByRole('button', { name: '▸ Advanced' }).click();
    await editor.getByRole('button', { name: '+ Add forward' }).click();
    await editor.getByRole('button', { name: 'Save' }).click();
    await expect(toast(page)).toHaveText('A forwarding row is incomplete — check ports (1–65535) and remote host.');
    await editor.locator('.fwd-row .fwd-del').click();

    await field('Port').fill('70000');
    await editor.getByRole('button', { name: 'Save' }).click();
    await expect(toast(page)).toHaveText('Port must be between 1 and 65535.');
    expect(sent.some((c) => c.cmd === 'save_server')).toBe(false);

    // A new key fills the key path; installing it waits until the entry is saved.
    await editor.locator('select').filter({ hasText: 'Private key' }).selectOption('key');
    await editor.getByRole('button', { name: 'New key' }).click();
    await expect(toast(page)).toHaveText('Key created — public key copied to clipboard');
    await expect(field('Key path')).toHaveValue(/\/\.ssh\/h_example$/);
    await expect(editor.getByRole('button', { name: 'Install public key on this server' })).toHaveCount(0);

    await field('Port').fill('2222');
    await editor.getByRole('button', { name: 'Save' }).click();
    await expect(editor).toHaveCount(0);
    await expect(page.locator('.srow', { hasText: 'h.example' })).toContainText('ann@h.example:2222');
    // An empty secret field stores nothing.
    expect(sent.map((c) => c.cmd).filter((c) => c === 'save_server' || c === 'set_secret')).toEqual(['save_server']);
  });

  test('the password prompt of a saved entry stores the password when asked, then connects with it', async ({ page, hosts }) => {
    const { host, sent } = await open(page, hosts);
    const entry = { id: '', kind: 'ssh', name: 'pw-box', host: '127.0.0.1', port: 1, user: 'ann', auth: 'password', tags: [] };
    const saved = (await backendCall(page, host, 'save_server', { server: entry })) as { id: string };
    await page.reload();
    await page.locator('.srow', { hasText: 'pw-box' }).click();
    const prompt = page.getByTestId('password-prompt');
    await expect(prompt.getByRole('button', { name: 'Connect' })).toBeDisabled();
    await prompt.locator('input[type=password]').fill('s3cret');
    await prompt.locator('.pw-save input').check();
    await prompt.locator('input[type=password]').press('Enter');
    await expect(prompt).toHaveCount(0);
    await expect(page.locator('.toptabs .ttab')).toContainText('pw-box');
    await expect.poll(() => sent.find((c) => c.cmd === 'ssh_connect')?.args.params).toMatchObject({ password: 's3cret' });
    expect(sent.find((c) => c.cmd === 'set_secret')?.args).toEqual({ serverId: saved.id, secret: 's3cret' });
    expect(await backendCall(page, host, 'has_secret', { serverId: saved.id })).toBe(true);
  });

  test('a saved SSH entry connects from the sidebar into a live terminal', async ({ page, hosts }) => {
    const sshd = await startSshd();
    hosts.defer(() => sshd.stop());
    const { host } = await open(page, hosts);
    await backendCall(page, host, 'trust_host_key', { host: '127.0.0.1', port: sshd.port, detail: sshd.hostKeyDetail });
    const entry = { id: '', kind: 'ssh', name: 'rig', host: '127.0.0.1', port: sshd.port, user: sshd.user, auth: 'key', keyRef: sshd.clientKey, tags: [] };
    await backendCall(page, host, 'save_server', { server: entry });
    await page.reload();
    const row = page.locator('.srow', { hasText: 'rig' });
    await row.click();
    await expect(page.locator('.toptabs .ttab')).toContainText('rig');
    await expect(row.locator('.srow-glyph')).toHaveClass(/connected/, { timeout: 20_000 });
    const pane = page.locator('.tab-layout:visible .xterm');
    await pane.click();
    await page.keyboard.type('echo $((6*7))x\n');
    await expect(pane.locator('.xterm-rows')).toContainText('42x', { timeout: 10_000 });
  });

  for (const where of ['row', 'rail icon'] as const) {
    test(`a double click on a saved entry's ${where} opens one tab, as a single click does`, async ({ page, hosts }) => {
      const { host } = await open(page, hosts);
      const entry = { id: '', kind: 'ssh', name: 'Nowhere', host: '127.0.0.1', port: 1, user: 'u', auth: 'key', tags: [] };
      await backendCall(page, host, 'save_server', { server: entry });
      await page.reload();
      if (where === 'rail icon') await page.getByTitle('Collapse to rail (Ctrl+B)').click();
      const target = where === 'row' ? page.locator('.srow', { hasText: 'Nowhere' }) : page.locator('.rail-srv');
      await target.dblclick();
      const titles = page.locator('.toptabs .ttab-title');
      await expect(titles).toHaveText(['Nowhere']);
      // Both clicks were handled before the double click returned; a frame later the bar holds
      // whatever they opened.
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(done)));
      await expect(titles).toHaveText(['Nowhere']);
    });
  }
});
