// A select draws its arrow as a background image at its right end. A `background` shorthand on a
// select's own rule would wipe that image, and one under the light theme's image would tile it
// behind the text: every select shows the one arrow, in a dark theme and in the light one.
import type { Locator } from '@playwright/test';
import { expect, test } from './fixtures';
import { englishWithoutWebgl } from './pageSetup';

/** The arrow's background properties of every select shown inside `where`. */
function arrowsOf(where: Locator) {
  return where.locator('select:visible').evaluateAll((selects) =>
    selects.map((el) => {
      const style = getComputedStyle(el);
      return { image: style.backgroundImage.slice(0, 30), repeat: style.backgroundRepeat };
    }),
  );
}

async function expectOneArrowEach(where: Locator): Promise<void> {
  // A view's script loads when it is first opened: its selects are counted once it shows.
  await expect(where.locator('select:visible').first()).toBeVisible();
  const arrows = await arrowsOf(where);
  expect(arrows.length).toBeGreaterThan(0);
  for (const arrow of arrows) expect(arrow).toEqual({ image: 'url("data:image/svg+xml,%3Csvg', repeat: 'no-repeat' });
}

for (const theme of ['midnight', 'paper']) {
  test(`selects show one arrow in the ${theme} theme`, async ({ page, hosts }, testInfo) => {
    await englishWithoutWebgl(page);
    await page.addInitScript((id) => localStorage.setItem('quorvane.theme', id), theme);
    const host = await hosts.start(['--multi']);
    await page.goto(host.url);
    await page.getByRole('button', { name: '+ Add server' }).click();
    const editor = page.getByTestId('server-editor');
    await expectOneArrowEach(editor);
    await editor.locator('select:visible').first().screenshot({ path: testInfo.outputPath(`editor-${theme}.png`) });
    await page.keyboard.press('Escape');
    await expect(editor).toHaveCount(0);

    await page.keyboard.press('Control+Comma');
    const settings = page.getByTestId('settings-view');
    await expectOneArrowEach(settings);
    await settings.locator('select:visible').first().screenshot({ path: testInfo.outputPath(`settings-${theme}.png`) });
  });
}
