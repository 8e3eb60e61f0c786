// The About section's update check in a real browser against `quorvane --serve`, whose build has
// no update key: the asked check reaches the back end through the updater call and says, as a plain
// note rather than a failure, that this build has no updates.
import { expect, test } from './fixtures';
import { englishWithoutWebgl } from './pageSetup';
import { recordCommands } from './recordCommands';

test('Check for updates says plainly that this build has no updates', async ({ page, hosts }) => {
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi']);
  const sent = recordCommands(page);
  await page.goto(host.url);
  await expect(page.getByTestId('sidebar')).toBeVisible();
  await page.locator('.status-settings').click();
  await page.locator('.settings-navitem', { hasText: 'About' }).click();
  const button = page.getByRole('button', { name: 'Check for updates' });
  await button.click();
  await expect(page.locator('.toast-text')).toHaveText('Updates are not set up for this build');
  await expect(page.locator('.toast')).toHaveClass(/toast-plain/);
  expect(sent.filter((c) => c.cmd === 'plugin:updater|check')).toHaveLength(1);
});
