// The settings panel in a real browser against `quorvane --serve`.
import type { Page } from '@playwright/test';
import { expect, test, type Hosts } from './fixtures';
import { backendCall, saveSettings, type Host } from './host';
import { englishWithoutWebgl } from './pageSetup';

interface Timed {
  cmd: string;
  args: Record<string, unknown>;
  at: number;
}

/** Every command the page sends, with the moment it left. */
function recordTimed(page: Page): Timed[] {
  const sent: Timed[] = [];
  page.on('websocket', (ws) =>
    ws.on('framesent', ({ payload }) => {
      try {
        const m = JSON.parse(String(payload)) as Partial<Timed>;
        if (typeof m.cmd === 'string') sent.push({ cmd: m.cmd, args: m.args ?? {}, at: Date.now() });
      } catch {
        // not a command frame
      }
    }),
  );
  return sent;
}

async function openSettings(page: Page, hosts: Hosts): Promise<{ host: Host; sent: Timed[] }> {
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi']);
  const sent = recordTimed(page);
  await page.goto(host.url);
  await expect(page.getByTestId('sidebar')).toBeVisible();
  // The first start saves its seed mark once; later saves in these tests are the panel's own.
  await expect
    .poll(async () => Number(((await backendCall(page, host, 'load_config', {})) as { settings: { snippetSeed?: number } }).settings.snippetSeed ?? 0), {
      timeout: 15_000,
    })
    .toBe(1);
  await page.locator('.status-settings').click();
  await expect(page.getByTestId('settings-view')).toBeVisible();
  return { host, sent };
}

const nav = (page: Page) => page.locator('.settings-navitem');

test.describe('settings panel', () => {
  test('search narrows the sections; ranges save once after a quiet period', async ({ page, hosts }) => {
    const { host, sent } = await openSettings(page, hosts);
    const search = page.getByPlaceholder('Search settings…');
    await search.fill('ssh');
    await expect(nav(page)).toHaveText(['Connection']);
    await expect(page.locator('.settings-body')).toHaveAttribute('data-section', 'connection');
    await search.fill('nothing-matches-this');
    await expect(nav(page)).toHaveCount(0);
    await expect(page.locator('.settings-body')).toHaveAttribute('data-section', 'connection');
    await page.locator('.settings-search .icon').click();
    await expect(nav(page)).toHaveCount(11);

    await nav(page).filter({ hasText: 'Appearance' }).click();
    const size = page.locator('.setting-row', { hasText: 'Size —' }).locator('input[type=range]');
    const before = sent.length;
    let lastChange = 0;
    for (let px = 11; px <= 20; px++) {
      await size.fill(String(px));
      lastChange = Date.now();
    }
    await expect(page.locator('.setting-row', { hasText: 'Size — 20px' })).toBeVisible();
    await expect.poll(() => sent.slice(before).filter((c) => c.cmd === 'save_settings').length).toBe(1);
    // Long enough for a second save to show up, had the burst been saved more than once.
    await page.waitForTimeout(1000);
    const saves = sent.slice(before).filter((c) => c.cmd === 'save_settings');
    expect(saves).toHaveLength(1);
    expect((saves[0].args.settings as { fontSize: number }).fontSize).toBe(20);
    expect(saves[0].at - lastChange).toBeGreaterThanOrEqual(300);
    const stored = (await backendCall(page, host, 'load_config', {})) as { settings: { fontSize: number } };
    expect(stored.settings.fontSize).toBe(20);
  });

  test('the summon hotkey is registered at once and a refusal is shown', async ({ page, hosts }) => {
    const { host, sent } = await openSettings(page, hosts);
    await nav(page).filter({ hasText: 'Startup' }).click();
    const before = sent.length;
    await page.locator('.setting-row', { hasText: 'Summon hotkey' }).locator('select').selectOption('F9');
    // This host has no desktop to take a hotkey: its refusal is what the user sees.
    await expect(page.locator('.toast-text')).toHaveText("hotkey 'F9': Unable to register hotkey: this host has no desktop window");
    const after = sent.slice(before);
    const call = after.findIndex((c) => c.cmd === 'set_global_hotkey');
    expect(after[call].args).toEqual({ accel: 'F9' });
    // Sent before the settings save, not with it.
    const save = after.findIndex((c) => c.cmd === 'save_settings');
    expect(save === -1 || save > call).toBe(true);
    await expect.poll(async () => ((await backendCall(page, host, 'load_config', {})) as { settings: { globalHotkey: string } }).settings.globalHotkey).toBe('F9');
  });

  test('a reset keeps the session daemon switch and says so', async ({ page, hosts }) => {
    const { host } = await openSettings(page, hosts);
    await saveSettings(page, host, { useDaemon: true, fontSize: 22, cursorStyle: 'block' });
    await page.reload();
    await page.locator('.status-settings').click();
    await page.locator('.settings-navitem', { hasText: 'About' }).click();
    await page.locator('.settings-reset').click();
    await expect(page.locator('.confirm-msg')).toContainText('the session daemon stays as it is');
    await page.locator('.confirm-card').getByRole('button', { name: 'OK' }).click();
    await expect(page.locator('.toast-text')).toHaveText('Settings reset to defaults');
    await expect
      .poll(async () => ((await backendCall(page, host, 'load_config', {})) as { settings: Record<string, unknown> }).settings)
      .toMatchObject({ useDaemon: true, fontSize: 14, cursorStyle: 'bar', snippetSeed: 1 });
  });
});
