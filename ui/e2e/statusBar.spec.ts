// The status bar in a real browser against `quorvane --serve` and a real sshd.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { backendCall, makeHome, withSecretService } from './host';
import { englishWithoutWebgl } from './pageSetup';
import { recordCommands } from './recordCommands';
import { startSshd } from './sshd';

test('a connected SSH pane shows its server\'s forwards and opens the first one', async ({ page, hosts }) => {
  const sshd = await startSshd();
  hosts.defer(() => sshd.stop());
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi'], makeHome(), [withSecretService]);
  const sent = recordCommands(page);
  await page.goto(host.url);
  await expect(page.getByTestId('statusbar')).toContainText('no active session');
  await backendCall(page, host, 'trust_host_key', { host: '127.0.0.1', port: sshd.port, detail: sshd.hostKeyDetail });
  const forwards = [
    { localPort: 8080, remoteHost: 'localhost', remotePort: 80 },
    { localPort: 5173, remoteHost: 'localhost', remotePort: 5173 },
  ];
  const entry = { id: '', kind: 'ssh', name: 'rig', host: '127.0.0.1', port: sshd.port, user: sshd.user, auth: 'key', keyRef: sshd.clientKey, tags: [], forwards };
  await backendCall(page, host, 'save_server', { server: entry });
  await page.reload();
  await page.locator('.srow', { hasText: 'rig' }).click();
  const chip = page.locator('.statusbar .fwd-chip');
  await expect(chip).toHaveText('⇄ 8080 5173', { timeout: 20_000 });
  await expect(page.locator('.statusbar .status-badge')).toHaveText('connected');
  await chip.click();
  await expect.poll(() => sent.find((s) => s.cmd === 'plugin:opener|open_url')?.args).toEqual({ url: 'http://localhost:8080' });
});

/** Where the first, second and last characters of the shown folder sit, and the item's edges. */
function folderLayout(page: Page) {
  return page.locator('.statusbar .status-item.cwd').evaluate((box) => {
    const node = document.createTreeWalker(box, NodeFilter.SHOW_TEXT).nextNode() as Text;
    const charBox = (i: number) => {
      const r = document.createRange();
      r.setStart(node, i);
      r.setEnd(node, i + 1);
      return r.getBoundingClientRect();
    };
    const n = node.length;
    const edges = box.getBoundingClientRect();
    return { first: charBox(0).left, second: charBox(1).left, lastEnd: charBox(n - 1).right, left: edges.left, right: edges.right };
  });
}

test('the pane\'s folder reads left to right, and a long one loses its start', async ({ page, hosts }) => {
  const env = makeHome();
  const deep = join(env.HOME, 'a-rather-long-folder-name', 'and-another-long-one-below', 'project');
  mkdirSync(deep, { recursive: true });
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi'], { ...env, SHELL: '/bin/bash' });
  await page.goto(host.url);
  await page.locator('body').press('s');
  await page.locator('.pane-box .xterm').click();
  const folder = page.locator('.statusbar .status-item.cwd');

  await page.keyboard.type('cd /tmp\n');
  await expect(folder).toHaveAttribute('title', '/tmp', { timeout: 15_000 });
  const short = await folderLayout(page);
  // "/tmp", not "tmp/": the slash that starts the path is drawn first.
  expect(short.first).toBeLessThan(short.second);

  await page.keyboard.type(`cd '${deep}'\n`);
  await expect(folder).toHaveAttribute('title', deep);
  const long = await folderLayout(page);
  expect(long.first).toBeLessThan(long.second);
  expect(long.first).toBeLessThan(long.left);
  expect(long.lastEnd).toBeLessThanOrEqual(long.right + 1);
});
