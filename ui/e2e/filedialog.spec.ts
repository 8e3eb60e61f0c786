// The host's file dialog as the server editor uses it, against `quorvane --serve`, whose dialogs
// answer from the list the test gives it.
import { expect, test } from './fixtures';
import { makeHome } from './host';
import { englishWithoutWebgl } from './pageSetup';
import { recordCommands } from './recordCommands';

test('Browse… fills the folder and an empty name, a cancelled dialog changes nothing, a failed one shows its error', async ({ page, hosts }) => {
  await englishWithoutWebgl(page);
  const answers = ['/srv/work/my-project/', null, '/srv/other'];
  const host = await hosts.start([], { ...makeHome(), QUORVANE_TEST_DIALOG_ANSWERS: JSON.stringify(answers) });
  const sent = recordCommands(page);
  const shown: unknown[] = [];
  page.on('websocket', (ws) =>
    ws.on('framereceived', ({ payload }) => {
      const m = JSON.parse(String(payload)) as { event?: string; payload?: unknown };
      if (m.event === 'file-dialog-shown') shown.push(m.payload);
    }),
  );
  await page.goto(host.url);
  await page.locator('.connect-foot').getByRole('button', { name: '+ Add server' }).click();
  const editor = page.getByTestId('server-editor');
  await editor.getByRole('button', { name: 'Local folder' }).click();
  await expect(editor.locator('h2')).toHaveText('New local folder');
  const field = (label: string) => editor.locator('.field', { has: page.locator(`label:text-is("${label}")`) }).locator('input');
  const browse = editor.getByRole('button', { name: 'Browse…' });

  await browse.click();
  await expect(field('Folder path')).toHaveValue('/srv/work/my-project/');
  await expect(field('Name')).toHaveValue('my-project');
  expect(shown[0]).toEqual({ kind: 'folder', title: 'Choose a folder to open', multiple: false, filters: [], defaultPath: null });

  await browse.click();
  await expect.poll(() => shown.length).toBe(2);
  await expect(field('Folder path')).toHaveValue('/srv/work/my-project/');

  // A name the user typed is kept.
  await field('Name').fill('mine');
  await browse.click();
  await expect(field('Folder path')).toHaveValue('/srv/other');
  await expect(field('Name')).toHaveValue('mine');

  await browse.click();
  await expect(page.locator('.toast-text')).toHaveText('no file dialog without a desktop');
  expect(sent.filter((c) => c.cmd === 'plugin:dialog|open')).toHaveLength(4);
});
