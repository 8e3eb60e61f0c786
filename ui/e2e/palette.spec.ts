// The command palette in a real browser against `quorvane --serve`.
import { expect, test } from './fixtures';
import { englishWithoutWebgl } from './pageSetup';

test('the palette filters by score, runs an entry, and searches pane text with "?"', async ({ page, hosts }) => {
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi']);
  await page.goto(host.url);
  await expect(page.getByTestId('welcome')).toBeVisible({ timeout: 10_000 });
  await page.keyboard.press('s');
  await expect(page.locator('.pane-box .terminal-wrap[data-session-id]')).toHaveCount(1, { timeout: 15_000 });
  await page.locator('.pane-box .xterm').click();
  await page.keyboard.type('echo needle-$((40+2))');
  await page.keyboard.press('Enter');
  await expect(page.locator('.pane-box .xterm-rows')).toContainText('needle-42');
  // Words placed by cursor moves, as agents draw them: the cells between stay blanks.
  await page.keyboard.type("printf 'Quick\\033[8Gsafety\\033[15Gcheck\\n'");
  await page.keyboard.press('Enter');
  await expect(page.locator('.pane-box .xterm-rows')).toContainText('Quick safety check');

  // Inside a terminal Ctrl+K is the program's own; the shifted combo opens the palette.
  await page.keyboard.press('Control+Shift+K');
  const input = page.locator('.palette-input');
  await expect(input).toBeFocused();
  await input.fill('locsh');
  await expect(page.locator('.palette-item').first().locator('.palette-label')).toHaveText('New local shell');
  await input.fill('qqqqzzzz');
  await expect(page.locator('.palette-empty')).toHaveText('No matches');

  await input.fill('?');
  await expect(page.locator('.palette-empty')).toHaveText('Type what to look for.');
  await input.fill('? needle-42');
  await expect(page.locator('.palette-empty')).toHaveText('Press Enter to search every pane.');
  await input.press('Enter');
  await expect(page.locator('.find-head')).toContainText('lines');
  await expect(page.locator('.find-line').last()).toHaveText('needle-42');
  await input.fill('? safety check');
  await input.press('Enter');
  await expect(page.locator('.find-line').last()).toHaveText('Quick safety check');

  await input.fill('open settings');
  await input.press('Enter');
  await expect(page.locator('.palette')).toHaveCount(0);
  await expect(page.getByTestId('settings-view')).toBeVisible();
});
