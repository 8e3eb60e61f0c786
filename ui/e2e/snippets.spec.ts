// Snippets end to end: written in the settings panel, saved by the back end, fired from the quick
// bar into a real local shell.
import { expect, test } from './fixtures';
import { backendCall } from './host';
import { englishWithoutWebgl } from './pageSetup';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

test('a snippet saved in the editor runs from the quick bar after its question', async ({ page, hosts }) => {
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi']);
  await page.goto(host.url);
  await expect(page.getByTestId('welcome')).toBeVisible({ timeout: 10_000 });
  await page.locator('.status-settings').click();
  await page.locator('.settings-navitem', { hasText: 'Snippets' }).click();
  const save = page.locator('.snip-savebtn');
  await expect(save).toBeDisabled();
  await page.getByRole('button', { name: '+ Add snippet' }).click();
  const item = page.locator('.snippet-item').last();
  await item.locator('.snippet-name').fill('shout');
  await item.locator('.snippet-body').fill('echo snip-{{?Word}}-ok | tr a-z A-Z');
  await expect(save).toHaveClass(/dirty/);
  await save.click();
  await expect(page.locator('.toast-text')).toHaveText('Snippets saved.');
  await expect(save).toBeDisabled();
  const stored = (await backendCall(page, host, 'load_config', {})) as { snippets: { id: string; name: string }[] };
  expect(stored.snippets.find((s) => s.name === 'shout')?.id).toMatch(UUID);

  await page.locator('.settings-head .icon').click();
  await expect(page.getByTestId('settings-view')).toHaveCount(0);
  await page.keyboard.press('s');
  await expect(page.locator('.pane-box .terminal-wrap[data-session-id]')).toHaveCount(1, { timeout: 15_000 });
  // Connected panes offer the snippet; the coordination-only lead snippet stays hidden.
  const button = page.locator('.quick-bar .qb-btn');
  await expect(button).toHaveText(['❯shout']);
  await button.click();
  const answer = page.locator('.confirm-input');
  await expect(page.locator('.confirm-msg')).toHaveText('Word');
  await answer.fill('abc');
  await answer.press('Enter');
  await expect(page.locator('.pane-box .xterm-rows')).toContainText('SNIP-ABC-OK', { timeout: 10_000 });

  await page.locator('.qb-hide').click();
  await page.getByRole('button', { name: 'Just for now' }).click();
  await expect(page.locator('.quick-bar')).toHaveCount(0);
  await expect
    .poll(async () => ((await backendCall(page, host, 'load_config', {})) as { settings: { quickBarDismiss?: string } }).settings.quickBarDismiss)
    .toBe('session');
});
