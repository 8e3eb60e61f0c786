// The About section's update check in a real browser against `quorvane --serve`, whose build has
// no update key: the asked check reaches the back end through the updater call and shows its refusal.
import { expect, test } from './fixtures';
import { startHost } from './host';
import { englishWithoutWebgl } from './pageSetup';
import { recordCommands } from './recordCommands';

test('Check for updates shows why this build cannot update', async ({ page }) => {
  await englishWithoutWebgl(page);
  const host = await startHost(['--multi']);
  try {
    const sent = recordCommands(page);
    await page.goto(host.url);
    await expect(page.getByTestId('sidebar')).toBeVisible();
    await page.locator('.status-settings').click();
    await page.locator('.settings-navitem', { hasText: 'About' }).click();
    const button = page.getByRole('button', { name: 'Check for updates' });
    await button.click();
    await expect(page.locator('.toast-text')).toHaveText('Update check failed: updates are not configured in this build');
    expect(sent.filter((c) => c.cmd === 'plugin:updater|check')).toHaveLength(1);
  } finally {
    await host.stop();
  }
});
