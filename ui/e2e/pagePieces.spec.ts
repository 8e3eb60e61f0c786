// The tab bar's command menu, the terminal fonts shipped inside the page and the About section,
// in a real browser against `quorvane --serve` with a real shell in the pane.
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { backendCall, makeHome, saveSettings, type Host } from './host';
import { englishWithoutWebgl } from './pageSetup';

const terminalInput = (page: Page) => page.locator('.tab-layout:visible .pane-box .xterm-helper-textarea');
const paneText = (page: Page) => page.locator('.tab-layout:visible .pane-box .xterm-rows');

/** As `englishWithoutWebgl`, in the given language. */
async function withoutWebgl(page: Page, locale: string): Promise<void> {
  await page.addInitScript((lang) => {
    localStorage.setItem('quorvane.locale', lang);
    const original = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, type: string, ...rest: unknown[]) {
      if (String(type).startsWith('webgl')) return null;
      return (original as (...a: unknown[]) => unknown).call(this, type, ...rest);
    } as typeof original;
  }, locale);
}

async function localShell(page: Page): Promise<void> {
  await expect(page.getByTestId('welcome')).toBeVisible({ timeout: 10_000 });
  await page.locator('body').press('s');
  await page.locator('.tab-layout:visible .pane-box .xterm').click();
  // The shell's prompt.
  await expect(paneText(page)).toHaveText(/\S/, { timeout: 15_000 });
  await expect(terminalInput(page)).toBeFocused();
}

async function withSnippets(page: Page, host: Host, added: Record<string, unknown>[]): Promise<void> {
  // After the first-start seed, which would otherwise write its own list over this one.
  await saveSettings(page, host, {});
  const config = (await backendCall(page, host, 'load_config', {})) as { snippets: Record<string, unknown>[] };
  await backendCall(page, host, 'save_snippets', { snippets: [...config.snippets, ...added] });
}

test('the command menu opens on its first command, types a snippet into the pane and hands the keyboard back', async ({ page, hosts }) => {
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi'], { ...makeHome(), SHELL: '/bin/bash' });
  await page.goto(host.url);
  await expect(page.getByTestId('welcome')).toBeVisible({ timeout: 10_000 });
  await withSnippets(page, host, [
    { id: '', name: 'shout', body: 'echo menu-ran | tr a-z A-Z', sendEnter: true, kind: 'term' },
    { id: '', name: 'review', body: 'Review the diff', sendEnter: true, kind: 'agent' },
    { id: '', name: 'elsewhere', body: 'uptime', sendEnter: true, host: 'no-such-server' },
  ]);
  await page.reload();
  await localShell(page);

  const button = page.getByRole('button', { name: 'Commands' });
  const menu = page.getByRole('menu', { name: 'Commands' });
  await button.click();
  await expect(menu).toBeVisible();
  // The coordination-only lead snippet and the one for another host stay out.
  await expect(menu.locator('.cmd-item')).toHaveText(['shout', 'reviewClaude']);
  await expect(menu.locator('.cmd-item.k-agent')).toHaveAttribute('title', 'Review the diff');
  await expect(menu.locator('.cmd-item').first()).toBeFocused();
  await page.keyboard.press('ArrowDown');
  await expect(menu.locator('.cmd-item.k-agent')).toBeFocused();
  await page.keyboard.press('Escape');
  await expect(menu).toHaveCount(0);
  await expect(terminalInput(page)).toBeFocused();

  await button.click();
  await menu.locator('.cmd-item', { hasText: 'shout' }).click();
  await expect(menu).toHaveCount(0);
  await expect(paneText(page)).toContainText('MENU-RAN', { timeout: 10_000 });
  await expect(terminalInput(page)).toBeFocused();
});

test('the command menu closes on a press outside, and its buttons open the snippet settings', async ({ page, hosts }) => {
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi'], { ...makeHome(), SHELL: '/bin/bash' });
  await page.goto(host.url);
  await localShell(page);
  const button = page.getByRole('button', { name: 'Commands' });
  const menu = page.getByRole('menu', { name: 'Commands' });
  await button.click();
  await expect(menu.locator('.cmd-menu-empty')).toHaveText('No commands for this tab — add them in Settings > Snippets');
  // Nothing to run: the keyboard goes to the menu's first button.
  await expect(menu.getByRole('button', { name: 'Add snippet' })).toBeFocused();
  await page.locator('.tab-layout:visible .pane-box .xterm').click();
  await expect(menu).toHaveCount(0);
  await button.click();
  await menu.getByRole('button', { name: 'Manage commands… (Settings > Snippets)' }).click();
  await expect(page.locator('.settings-navitem.active')).toHaveText(/Snippets/);
  const rows = await page.locator('.snippet-item').count();
  await page.keyboard.press('Escape');
  await expect(page.getByTestId('settings-view')).toHaveCount(0);
  await expect(terminalInput(page)).toBeFocused();
  await button.click();
  await menu.getByRole('button', { name: 'Add snippet' }).click();
  await expect(page.locator('.snippet-item')).toHaveCount(rows + 1);
});

/** The width of one terminal cell: the drawn width of the prompt's first characters, over their count. */
async function cellWidth(page: Page): Promise<number> {
  return page.locator('.tab-layout:visible .pane-box .xterm-rows > div').first().evaluate((el) => {
    const text = document.createTreeWalker(el, NodeFilter.SHOW_TEXT).nextNode() as Text;
    const n = Math.min(text.length, 8);
    const range = document.createRange();
    range.setStart(text, 0);
    range.setEnd(text, n);
    return range.getBoundingClientRect().width / n;
  });
}

test('the terminal draws with the shipped JetBrains Mono, one cell as wide in English as in Japanese', async ({ page, browser, hosts }) => {
  // Two windows, each with a shell of its own: twice the work of one test.
  test.setTimeout(60_000);
  await withoutWebgl(page, 'en');
  const host = await hosts.start(['--multi'], { ...makeHome(), SHELL: '/bin/bash' });
  const fontRequests: string[] = [];
  page.on('response', (r) => {
    if (/\.woff2?$/.test(new URL(r.url()).pathname)) fontRequests.push(`${r.status()} ${r.headers()['content-type']}`);
  });
  await page.goto(host.url);
  await localShell(page);
  const english = await cellWidth(page);
  await expect
    .poll(() =>
      page.evaluate(() =>
        [...document.fonts]
          .filter((f) => f.family.replace(/"/g, '') === 'JetBrains Mono' && f.status === 'loaded')
          .map((f) => f.weight),
      ),
    )
    .toContain('400');
  expect(fontRequests.length).toBeGreaterThan(0);
  expect(new Set(fontRequests)).toEqual(new Set(['200 font/woff2']));
  const faces = await page.evaluate(() =>
    [...document.fonts].filter((f) => ['JetBrains Mono', 'Fira Code'].includes(f.family.replace(/"/g, ''))).map((f) => `${f.family.replace(/"/g, '')} ${f.weight}`),
  );
  expect(new Set(faces)).toEqual(new Set(['JetBrains Mono 400', 'JetBrains Mono 700', 'Fira Code 400', 'Fira Code 700']));

  // The same in Japanese, where `monospace` would be another font.
  const japanese = await browser.newPage();
  await japanese.addInitScript(() => localStorage.setItem('quorvane.onboarded', '1'));
  await withoutWebgl(japanese, 'ja');
  await japanese.goto(host.url);
  await expect(japanese.locator('html')).toHaveAttribute('lang', 'ja');
  await localShell(japanese);
  expect(await cellWidth(japanese)).toBeCloseTo(english, 3);
  await japanese.close();
});

test('About shows the application icon and opens its links through the opener', async ({ page, hosts }) => {
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi']);
  // The opener is answered here: a real one would start a browser for the addresses.
  const opened: string[] = [];
  await page.routeWebSocket(/\/ws\?/, (ws) => {
    const server = ws.connectToServer();
    ws.onMessage((message) => {
      const m = JSON.parse(String(message)) as { id: number; cmd?: string; args?: { url?: string } };
      if (m.cmd !== 'plugin:opener|open_url') return server.send(message);
      opened.push(String(m.args?.url));
      ws.send(JSON.stringify({ id: m.id, ok: null }));
    });
  });
  await page.goto(host.url);
  await expect(page.getByTestId('welcome')).toBeVisible({ timeout: 10_000 });
  await page.locator('.status-settings').click();
  await page.locator('.settings-navitem', { hasText: 'About' }).click();
  const icon = page.locator('.about-hero img.about-icon');
  await expect.poll(() => icon.evaluate((img: HTMLImageElement) => img.naturalWidth)).toBe(256);
  await page.locator('.about-link', { hasText: 'Feedback & support' }).click();
  await page.locator('.about-link', { hasText: "Maker's blog" }).click();
  await expect(page.getByText('Made by')).toBeVisible();
  const card = page.locator('.about-site');
  await expect(card).toContainText('Contact · feedback · news');
  await expect(card).toContainText('quorvane.dev');
  await card.click();
  await expect.poll(() => opened).toEqual(['https://quorvane.dev/programs/quorvane', 'https://quorvane.dev', 'https://quorvane.dev']);
});
