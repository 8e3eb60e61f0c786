// What a new user meets first, against `quorvane --serve` with real local shells: the pane's
// menu, search bar, copy-mode banner and resume card are styled in the dark and the paper theme,
// menus take Escape away from the shells behind them, a search leaves the clipboard alone, the
// marks of every view are drawn, not left to an emoji font, and no control keeps the browser's look.
import type { Locator, Page, TestInfo } from '@playwright/test';
import { expect, test, type Hosts } from './fixtures';
import { mkdtempSync, realpathSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { backendCall, makeHome, saveSettings, type Host } from './host';
import { defaultLookControls, missingGlyphs, type Finding } from './look';
import { englishWithoutWebgl } from './pageSetup';
import { recordCommands } from './recordCommands';

const ESC_B64 = 'Gw==';

const tabs = (page: Page) => page.locator('.toptabs .ttab');
const visiblePanes = (page: Page) => page.locator('.tab-layout:visible .terminal-wrap');
const menus = (page: Page) => page.locator('.tab-menu');

async function typeInto(page: Page, paneIndex: number, text: string) {
  await visiblePanes(page).nth(paneIndex).locator('.xterm-helper-textarea').focus();
  await page.keyboard.type(text);
}

async function connected(page: Page, paneIndex = 0) {
  await expect(visiblePanes(page).nth(paneIndex)).toHaveAttribute('data-session-id', /.+/, { timeout: 15_000 });
}

/** A host started in a folder of its own, which opens one local tab there. */
async function hostWithLocalTab(page: Page, hosts: Hosts): Promise<Host> {
  const folder = realpathSync(mkdtempSync(join(tmpdir(), 'quorvane-look-')));
  const host = await hosts.start(['--multi', '--cwd', folder], makeHome());
  await page.goto(host.url);
  await expect(tabs(page)).toHaveCount(1);
  await connected(page);
  return host;
}

async function keep(page: Page, testInfo: TestInfo, name: string, target?: Locator) {
  const path = testInfo.outputPath(`${name}.png`);
  await (target ?? page).screenshot({ path });
  await testInfo.attach(name, { path });
}

const style = (target: Locator, ...names: string[]) =>
  target.evaluate((el, props) => {
    const s = getComputedStyle(el);
    return Object.fromEntries(props.map((p) => [p, s.getPropertyValue(p)]));
  }, names);

/** The page's own colour for a theme property, as the browser resolves it. */
const themeColour = (page: Page, property: string) =>
  page.evaluate((p) => {
    const probe = document.createElement('div');
    probe.style.color = `var(${p})`;
    document.body.append(probe);
    const colour = getComputedStyle(probe).color;
    probe.remove();
    return colour;
  }, property);

for (const theme of ['default', 'paper']) {
  test(`the pane menu, search bar, copy-mode banner and resume card are styled in the ${theme} theme`, async ({ page, hosts }, testInfo) => {
    test.setTimeout(60_000);
    await englishWithoutWebgl(page);
    await page.addInitScript((id) => {
      if (id !== 'default') localStorage.setItem('quorvane.theme', id);
      // Seeds the saved tabs for the one reload that asks for it.
      const seed = sessionStorage.getItem('seed-tabs');
      if (seed !== null) {
        localStorage.setItem('quorvane.tabs', seed);
        sessionStorage.removeItem('seed-tabs');
      }
    }, theme);
    const host = await hostWithLocalTab(page, hosts);
    await typeInto(page, 0, 'echo build-777-done\n');
    await expect(visiblePanes(page).first()).toContainText('build-777-done');

    // The pane's menu: a column of plain items, no native buttons.
    await visiblePanes(page).first().locator('.xterm-screen').click({ button: 'right', modifiers: ['Shift'] });
    const menu = menus(page);
    await expect(menu).toHaveCount(1);
    const item = menu.locator('.item', { hasText: 'Paste' });
    expect(await style(item, 'display', 'border-top-style', 'text-align', 'color')).toEqual({
      display: 'block',
      'border-top-style': 'none',
      'text-align': 'left',
      color: await themeColour(page, '--fg'),
    });
    await keep(page, testInfo, `pane-menu-${theme}`);
    await page.keyboard.press('Escape');
    await expect(menu).toHaveCount(0);

    // The search bar floats over the text, its field in the page's colours.
    await typeInto(page, 0, '');
    await page.keyboard.press('Control+f');
    const search = page.locator('.term-search');
    await expect(search).toBeVisible();
    await page.keyboard.type('777');
    // At least the typed command and its output match.
    await expect(search.locator('.ts-count')).toHaveText(/^[1-9]\d*\/([2-9]|\d\d+)$/);
    expect(await style(search, 'position', 'z-index')).toEqual({ position: 'absolute', 'z-index': '8' });
    expect((await style(search.locator('input'), 'background-color'))['background-color']).toBe(await themeColour(page, '--bg'));
    const count = (await search.locator('.ts-count').boundingBox())!;
    const bar = (await search.boundingBox())!;
    expect(count.x + count.width).toBeLessThanOrEqual(bar.x + bar.width);
    await keep(page, testInfo, `search-bar-${theme}`);
    await page.keyboard.press('Escape');
    await expect(search).toHaveCount(0);

    // The copy-mode banner sits above the terminal text.
    await typeInto(page, 0, '');
    await page.keyboard.press('Control+Shift+U');
    const banner = page.locator('.term-copymode');
    await expect(banner).toBeVisible();
    expect(await style(banner, 'position', 'z-index')).toEqual({ position: 'absolute', 'z-index': '9' });
    await keep(page, testInfo, `copy-mode-${theme}`);
    await page.keyboard.press('Escape');
    await expect(banner).toHaveCount(0);

    // The resume card of a restored agent pane: folder, label and age each in their place.
    await saveSettings(page, host, { startupMode: 'restore' });
    const cwd = realpathSync(mkdtempSync(join(tmpdir(), "it's-proj-")));
    const saved = [
      { title: 'proj', layout: { type: 'pane', id: 'p-resume', kind: 'local', cwd, agent: { sessionId: 'sess-1', cwd, at: Date.now() } } },
    ];
    await page.evaluate((tabsText) => sessionStorage.setItem('seed-tabs', tabsText), JSON.stringify(saved));
    await page.reload();
    const card = page.locator('.resume-card');
    await expect(card).toBeVisible({ timeout: 15_000 });
    const row = card.locator('.resume-card-row');
    await expect(row.locator('.resume-card-cmd')).toHaveText('Resume Claude session');
    expect((await style(row, 'display')).display).toBe('grid');
    const boxes = await Promise.all(
      ['.resume-card-folder', '.resume-card-cmd', '.resume-card-time', '.resume-card-open', '.resume-card-run'].map(
        async (part) => (await row.locator(part).boundingBox())!,
      ),
    );
    for (let i = 0; i < boxes.length; i++)
      for (let j = i + 1; j < boxes.length; j++) {
        const [a, b] = [boxes[i], boxes[j]];
        const apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
        expect(apart, `parts ${i} and ${j} of the row overlap`).toBe(true);
      }
    await keep(page, testInfo, `resume-card-${theme}`, card);
  });
}

test('Escape on the menu of an inactive tab closes it and types nothing; one menu is open at a time', async ({ page, hosts }) => {
  await englishWithoutWebgl(page);
  const sent = recordCommands(page);
  await hostWithLocalTab(page, hosts);
  await typeInto(page, 0, '');
  await page.keyboard.press('Control+Shift+T');
  await expect(tabs(page)).toHaveCount(2);
  await expect(tabs(page).nth(1)).toHaveClass(/active/);
  await connected(page);

  const before = sent.length;
  await tabs(page).nth(0).click({ button: 'right' });
  await expect(menus(page)).toHaveCount(1);
  await page.keyboard.press('Escape');
  await expect(menus(page)).toHaveCount(0);
  await page.waitForTimeout(300);
  expect(sent.slice(before).filter((c) => c.cmd === 'ssh_send' && c.args.b64 === ESC_B64)).toEqual([]);

  // A right-click elsewhere while a menu is open leaves only the new menu.
  await tabs(page).nth(0).click({ button: 'right' });
  await expect(menus(page)).toHaveCount(1);
  await visiblePanes(page).first().locator('.xterm-screen').click({ button: 'right', modifiers: ['Shift'] });
  await expect(menus(page)).toHaveCount(1);
  await expect(menus(page).locator('.item', { hasText: 'Select all' })).toHaveCount(1);
  await page.keyboard.press('Escape');
  await expect(menus(page)).toHaveCount(0);
});

test('a search match selected by Ctrl+F leaves the clipboard as it was', async ({ page, hosts }) => {
  await englishWithoutWebgl(page);
  const host = await hostWithLocalTab(page, hosts);
  // Copy-on-select is on through the default "smart" right-click.
  // The clipboard is the main window's to use.
  await backendCall(page, host, 'plugin:clipboard-manager|write_text', { text: 'held before' }, 'main');
  await typeInto(page, 0, 'echo 777\n');
  await expect(visiblePanes(page).first()).toContainText('777');
  await page.keyboard.press('Control+f');
  await page.keyboard.type('777');
  await expect(page.locator('.term-search .ts-count')).toHaveText(/^[1-9]\d*\/([2-9]|\d\d+)$/);
  await page.waitForTimeout(600); // past the copy-on-select delay
  await expect(page.locator('.toast')).toHaveCount(0);
  expect(await backendCall(page, host, 'plugin:clipboard-manager|read_text', {}, 'main')).toBe('held before');
});

test('the wheel in a full-screen program shows the app-scroll hint', async ({ page, hosts }) => {
  await englishWithoutWebgl(page);
  await hostWithLocalTab(page, hosts);
  await typeInto(page, 0, 'seq 1 500 | less\n');
  // less shows the first screen of numbers and its ":" prompt on the alternate screen.
  const lastLine = () =>
    visiblePanes(page)
      .first()
      .locator('.xterm-rows > div')
      .evaluateAll((lines) => lines.map((l) => (l.textContent ?? '').trim()).filter((t) => t !== '').at(-1));
  await expect.poll(lastLine, { timeout: 10_000 }).toBe(':');
  const screen = visiblePanes(page).first().locator('.xterm-screen');
  await screen.hover();
  await page.mouse.wheel(0, 300);
  await expect(page.locator('.scroll-hint')).toBeVisible();
  await page.keyboard.press('q');
});

test('the pin, link and read-only marks are drawn icons, and the tab bar and pane tools draw real glyphs', async ({ page, hosts }, testInfo) => {
  await englishWithoutWebgl(page);
  const host = await hostWithLocalTab(page, hosts);
  await saveSettings(page, host, { pinnedServers: ['local'], coordEnabled: true });
  await page.reload();
  await expect(tabs(page)).not.toHaveCount(0);
  await connected(page);
  await typeInto(page, 0, '');
  await page.keyboard.press('Control+Shift+T');
  const count = await tabs(page).count();
  await tabs(page).nth(0).click({ button: 'right' });
  await page.locator('.tab-menu .item', { hasText: 'Connect to another tab…' }).click();
  await page.locator('.tab-menu .item').nth(1).click();
  await expect(tabs(page)).toHaveCount(count);

  const pane = visiblePanes(page).first();
  await pane.hover();
  await pane.locator('.pane-lock').click();
  await expect(pane.locator('.read-only-tag')).toBeVisible();

  const marks = [page.locator('.ttab-pin').first(), page.locator('.ttab-mark').first(), pane.locator('.read-only-tag'), pane.locator('.pane-lock')];
  for (const mark of marks) {
    await expect(mark.locator('svg')).toHaveCount(1);
    expect((await mark.textContent())?.trim()).toBe('');
  }
  await pane.hover();
  await keep(page, testInfo, 'tab-and-pane-marks');
  expect(await missingGlyphs(page)).toEqual([]);
});

/** Looks at what the page shows now; the findings of every view are reported together at the end. */
function viewChecker(page: Page, testInfo: TestInfo) {
  const findings: (Finding & { view: string })[] = [];
  return {
    findings,
    async look(view: string) {
      await page.waitForTimeout(150); // past the views' fade-in
      await keep(page, testInfo, `view-${view.replace(/\W+/g, '-')}`);
      for (const f of await missingGlyphs(page)) findings.push({ view, what: `missing glyph ${f.what}`, where: f.where });
      for (const f of await defaultLookControls(page)) findings.push({ view, ...f });
    },
  };
}

// In a terminal, Ctrl+K is the shell's; Ctrl+Shift+K opens the palette from anywhere.
async function runFromPalette(page: Page, label: string) {
  await page.keyboard.press('Control+Shift+K');
  await expect(page.locator('.palette-input')).toBeFocused();
  await page.keyboard.type(label);
  await expect(page.locator('.palette-item.active .palette-label')).toHaveText(label);
  await page.keyboard.press('Enter');
}

test('every view of the main window draws its marks with real glyphs and its controls in the page\'s look', async ({ page, hosts }, testInfo) => {
  test.setTimeout(120_000);
  await englishWithoutWebgl(page);
  await hostWithLocalTab(page, hosts);
  const { findings, look } = viewChecker(page, testInfo);
  // The first-start wizard, step by step.
  await typeInto(page, 0, '');
  await runFromPalette(page, 'Show onboarding again');
  const wizard = page.locator('.modal.onboard');
  await expect(wizard).toBeVisible();
  for (let step = 0; step < 4; step++) {
    await look(`onboarding step ${step + 1}`);
    if (step < 3) await page.getByRole('button', { name: 'Next' }).click();
  }
  await page.getByRole('button', { name: 'Get started' }).click();
  await expect(wizard).toHaveCount(0);

  // The window itself, with the pane's tools shown, and its menus and lists.
  await visiblePanes(page).first().hover();
  await look('main window');
  await tabs(page).first().click({ button: 'right' });
  await expect(menus(page)).toHaveCount(1);
  await look('tab menu');
  await page.keyboard.press('Escape');
  await page.locator('.tt-list-btn').click();
  await expect(page.locator('.ttab-list')).toBeVisible();
  await look('tab list');
  await page.locator('.tt-list-btn').click();
  await expect(page.locator('.ttab-list')).toHaveCount(0);

  await typeInto(page, 0, '');
  await page.keyboard.press('Control+Shift+B');
  await expect(page.getByTestId('rail')).toBeVisible();
  await look('sidebar rail');
  await page.keyboard.press('Control+Shift+B');
  await expect(page.getByTestId('sidebar')).toBeVisible();

  // The right panel, each of its views.
  await page.locator('.tt-panel-toggle').click();
  await expect(page.getByTestId('right-panel')).toBeVisible();
  const views = page.locator('.sess-views button');
  for (let i = 0; i < (await views.count()); i++) {
    await views.nth(i).click();
    await look(`right panel: ${(await views.nth(i).textContent())?.trim()}`);
  }
  await page.locator('.tt-panel-toggle').click();
  await expect(page.getByTestId('right-panel')).toBeHidden();

  // The palette and the dialogs it opens.
  await typeInto(page, 0, '');
  await page.keyboard.press('Control+Shift+K');
  await expect(page.locator('.palette')).toBeVisible();
  await look('palette');
  await page.keyboard.press('Escape');
  await expect(page.locator('.palette')).toHaveCount(0);
  for (const [label, dialog] of [
    ['Add server…', '.modal.server-editor'],
    ['New agent worktree', '.wt-modal'],
  ] as const) {
    await typeInto(page, 0, '');
    await runFromPalette(page, label);
    await expect(page.locator(dialog)).toBeVisible();
    await look(label);
    await page.keyboard.press('Escape');
    await expect(page.locator(dialog)).toHaveCount(0);
  }

  // Settings, every section.
  await typeInto(page, 0, '');
  await page.keyboard.press('Control+,');
  const settings = page.getByTestId('settings-view');
  await expect(settings).toBeVisible();
  // Nothing in the navigation column reaches past its edge, so it never shows a sideways scroll bar.
  expect(await settings.locator('.settings-side').evaluate((el) => el.scrollWidth - el.clientWidth)).toBe(0);
  const sections = settings.locator('.settings-navitem');
  for (let i = 0; i < (await sections.count()); i++) {
    await sections.nth(i).click();
    await look(`settings: ${(await sections.nth(i).textContent())?.trim()}`);
  }
  await settings.locator('.settings-back').click();
  await expect(settings).toHaveCount(0);

  expect(findings).toEqual([]);
});

test('at the narrowest window the status bar hides its muted hint and its two items before the last', async ({ page, hosts }) => {
  await page.setViewportSize({ width: 820, height: 520 });
  await englishWithoutWebgl(page);
  await hostWithLocalTab(page, hosts);
  const bar = page.locator('.statusbar');
  await expect(bar.locator('.status-item.muted')).toHaveText('Ctrl+K');
  await expect(bar.locator('.status-item.muted')).toBeHidden();
  const right = bar.locator('.status-right > .status-item');
  const n = await right.count();
  for (const fromEnd of [2, 3]) if (n >= fromEnd) await expect(right.nth(n - fromEnd)).toBeHidden();
});
