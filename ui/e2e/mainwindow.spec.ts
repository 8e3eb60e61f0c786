import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { readdirSync, readFileSync } from 'node:fs';
import { backendCall, makeHome, saveSettings } from './host';
import { englishWithoutWebgl } from './pageSetup';
import { recordCommands } from './recordCommands';

/** The parent of a process, from /proc; null once it is gone or has ended unreaped (a zombie). */
function parentOf(pid: number): number | null {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const [state, parent] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return state === 'Z' ? null : Number(parent);
  } catch {
    return null;
  }
}

function childrenNamed(parent: number, name: string): number[] {
  return readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry))
    .map(Number)
    .filter((pid) => {
      try {
        return parentOf(pid) === parent && readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === name;
      } catch {
        return false;
      }
    });
}

const tabs = (page: Page) => page.locator('.toptabs .ttab');

/** Resolves once the page has drawn a frame: what it did with an event before is on screen. */
const nextFrame = (page: Page) => page.evaluate(() => new Promise<void>((drawn) => requestAnimationFrame(() => drawn())));
const visiblePanes = (page: Page) => page.locator('.tab-layout:visible .pane-box');

async function openShellFromWelcome(page: Page) {
  await expect(page.getByTestId('welcome')).toBeVisible();
  await page.locator('body').press('s');
  await expect(tabs(page)).toHaveCount(1);
  await expect(visiblePanes(page)).toHaveCount(1);
}

async function splitRightFromMenu(page: Page, tabIndex: number) {
  await tabs(page).nth(tabIndex).click({ button: 'right' });
  await page.locator('.tab-menu .item', { hasText: 'Split right' }).click();
}

async function focusPane(page: Page, index: number) {
  await visiblePanes(page).nth(index).locator('.xterm').click();
}

test.describe('main window', () => {
  test('tabs, splits, typing and the window key bindings', async ({ page, hosts }, testInfo) => {
    await englishWithoutWebgl(page);
    // A new local tab is titled by the shell it runs.
    const host = await hosts.start(['--multi'], { ...makeHome(), SHELL: '/bin/bash' });
    const sent = recordCommands(page);
    await page.goto(host.url);
    await openShellFromWelcome(page);
    await expect(tabs(page).first()).toContainText('bash');
    await splitRightFromMenu(page, 0);
    await expect(visiblePanes(page)).toHaveCount(2);

    // A second tab from inside a terminal, then split as well.
    await focusPane(page, 1);
    await page.keyboard.press('Control+Shift+T');
    await expect(tabs(page)).toHaveCount(2);
    await expect(tabs(page).nth(1)).toHaveClass(/active/);
    await focusPane(page, 0);
    await page.keyboard.press('Control+Shift+|');
    await expect(visiblePanes(page)).toHaveCount(2);
    await page.screenshot({ path: testInfo.outputPath('two-tabs-split-panes.png') });
    await testInfo.attach('two tabs with split panes', { path: testInfo.outputPath('two-tabs-split-panes.png') });

    // Ctrl+PageDown from inside a terminal goes to the next tab (wrapping to the first).
    await focusPane(page, 0);
    await page.keyboard.press('Control+PageDown');
    await expect(tabs(page).nth(0)).toHaveClass(/active/);

    const connected = (n: number) =>
      expect
        .poll(() => new Set(sent.filter((c) => c.cmd === 'ssh_send').map((c) => c.args.sessionId)).size)
        .toBeGreaterThanOrEqual(n);
    await focusPane(page, 0);
    await page.keyboard.type('echo left-pane\n');
    await connected(1);
    await focusPane(page, 1);
    await page.keyboard.type('echo right-pane\n');
    await connected(2);
    await expect(visiblePanes(page).nth(0)).toContainText('left-pane');
    await expect(visiblePanes(page).nth(1)).toContainText('right-pane');
    const before = sent.length;
    await page.keyboard.press('Control+W');
    await expect
      .poll(() => sent.slice(before).some((c) => c.cmd === 'ssh_send' && c.args.b64 === 'Fw=='))
      .toBe(true);
    await expect(visiblePanes(page)).toHaveCount(2);

    // Ctrl+Shift+W inside a terminal closes that pane; the last pane takes its tab along.
    await focusPane(page, 1);
    await page.keyboard.press('Control+Shift+W');
    await expect(visiblePanes(page)).toHaveCount(1);
    await focusPane(page, 0);
    await page.keyboard.press('Control+Shift+W');
    await expect(tabs(page)).toHaveCount(1);
  });

  test('the open tabs come back after a restart with their titles and splits', async ({ page, hosts }) => {
    const env = makeHome();
    await page.addInitScript(() => localStorage.setItem('quorvane.locale', 'en'));
    const first = await hosts.start(['--multi', '--port', '4393'], env);
    await page.goto(first.url);
    await openShellFromWelcome(page);
    // The default start-up brings back only linked and pinned tabs: ask for every tab.
    await saveSettings(page, first, { startupMode: 'restore' });
    await splitRightFromMenu(page, 0);
    await tabs(page).first().locator('.ttab-title').dblclick();
    await page.locator('.ttab-rename').fill('build box');
    await page.locator('.ttab-rename').press('Enter');
    await expect(tabs(page).first()).toContainText('build box');
    // Leaving the page saves what the delay has not written yet.
    await page.evaluate(() => window.dispatchEvent(new Event('pagehide')));
    await first.stop();
    const second = await hosts.start(['--multi', '--port', '4393'], env);
    await page.goto(second.url);
    await expect(tabs(page)).toHaveCount(1);
    await expect(tabs(page).first()).toContainText('build box');
    await expect(visiblePanes(page)).toHaveCount(2);
  });

  test('with the daemon a shell outlives a restart and its pane re-attaches without a gap', async ({ page, hosts }) => {
    test.setTimeout(60_000);
    const env = makeHome();
    await englishWithoutWebgl(page);
    const sent = recordCommands(page);
    let shellPid = 0;
    let sleepPid = 0;
    // Should turning the daemon off miss it, the shell's sleep goes once the hosts have stopped.
    hosts.defer(() => {
      if (sleepPid && parentOf(sleepPid) !== null) process.kill(sleepPid);
    });
    const first = await hosts.start(['--multi', '--port', '4394'], env);
    await page.goto(first.url);
    await saveSettings(page, first, { useDaemon: true, startupMode: 'restore' });
    await openShellFromWelcome(page);
    const wrap = visiblePanes(page).first().locator('.terminal-wrap');
    await expect(wrap).toHaveAttribute('data-session-id', /.+/, { timeout: 15_000 });
    // The restart below proves nothing unless the shell lives in the daemon.
    const sessionId = await wrap.getAttribute('data-session-id');
    expect(await backendCall(page, first, 'session_is_daemon', { sessionId })).toBe(true);
    await focusPane(page, 0);
    await page.keyboard.type('sleep 1000 & echo SHELL-$$\n');
    await expect(visiblePanes(page).first()).toContainText(/SHELL-\d+/);
    shellPid = Number(/SHELL-(\d+)/.exec(await visiblePanes(page).first().innerText())![1]);
    await expect.poll(() => childrenNamed(shellPid, 'sleep').length).toBe(1);
    sleepPid = childrenNamed(shellPid, 'sleep')[0];
    const saves = sent.filter((c) => c.cmd === 'scrollback_save').length;
    await page.evaluate(() => window.dispatchEvent(new Event('pagehide')));
    // What the restart restores: the tab list naming the daemon's session, and the pane's output.
    await expect.poll(() => page.evaluate(() => localStorage.getItem('quorvane.tabs') ?? '')).toContain(sessionId!);
    await expect.poll(() => sent.filter((c) => c.cmd === 'scrollback_save').length).toBeGreaterThan(saves);
    await first.stop();
    expect(parentOf(sleepPid)).toBe(shellPid);

    const reconnects = sent.length;
    const second = await hosts.start(['--multi', '--port', '4394'], env);
    try {
      await page.goto(second.url);
      await expect(visiblePanes(page)).toHaveCount(1);
      await expect.poll(() => sent.slice(reconnects).some((c) => c.cmd === 'local_reattach')).toBe(true);
      await focusPane(page, 0);
      await page.keyboard.type('echo AGAIN-$$\n');
      await expect(visiblePanes(page).first()).toContainText(`AGAIN-${shellPid}`);
      expect(parentOf(sleepPid)).toBe(shellPid);
      expect(sent.slice(reconnects).some((c) => c.cmd === 'local_connect')).toBe(false);
      await expect(visiblePanes(page).first()).not.toContainText('some output while the app was closed is gone');
      await expect(page.locator('.toast')).toHaveCount(0);
    } finally {
      // Turning the daemon off shuts it down, shells and all.
      await saveSettings(page, second, { useDaemon: false });
    }
  });

  test('the tray icon lives while a session runs, and closing hides to it with a toast once', async ({ page, hosts }, testInfo) => {
    await page.addInitScript(() => localStorage.setItem('quorvane.locale', 'en'));
    const host = await hosts.start(['--multi']);
    const sent = recordCommands(page);
    await page.goto(host.url);
    await openShellFromWelcome(page);
    await expect.poll(() => sent.some((c) => c.cmd === 'local_connect')).toBe(true);
    const tray = () => backendCall(page, host, 'plugin:tray|get_by_id', { id: 'main' }, 'main');
    await expect.poll(async () => ((await tray()) as { tooltip?: string } | null)?.tooltip).toBe(
      'Quorvane — 1 session(s) running',
    );
    await page.locator('.wc-close').click();
    await expect(page.locator('.toast')).toContainText('Still running in the tray — your agents keep going.');
    expect(sent.some((c) => c.cmd === 'plugin:window|hide')).toBe(true);
    await expect(page.locator('.toast')).toHaveCount(0, { timeout: 10_000 });
    await page.locator('.wc-close').click();
    // The toast is decided as the window is hidden: once the second hide is sent, it would show.
    await expect.poll(() => sent.filter((c) => c.cmd === 'plugin:window|hide').length).toBe(2);
    await nextFrame(page);
    await expect(page.locator('.toast')).toHaveCount(0);
    await tabs(page).first().locator('.close').click();
    await expect.poll(async () => (await tray()) ?? null).toBeNull();
    testInfo.annotations.push({ type: 'note', description: 'tray checked against the host' });
  });

  test('one divider drag changes the saved tree once, within the ratio bounds', async ({ page, hosts }) => {
    await page.addInitScript(() => localStorage.setItem('quorvane.locale', 'en'));
    await page.addInitScript(() => {
      const writes: string[] = [];
      (window as unknown as { tabWrites: string[] }).tabWrites = writes;
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key: string, value: string) {
        if (key === 'quorvane.tabs') writes.push(value);
        return setItem.call(this, key, value);
      };
    });
    const host = await hosts.start(['--multi']);
    await page.goto(host.url);
    await openShellFromWelcome(page);
    await splitRightFromMenu(page, 0);
    const divider = page.locator('.tab-layout:visible .divider.row');
    await expect(divider).toHaveCount(1);
    const writes = () => page.evaluate(() => (window as unknown as { tabWrites: string[] }).tabWrites.length);
    const lastLayout = () =>
      page.evaluate(() => {
        const last = (window as unknown as { tabWrites: string[] }).tabWrites.at(-1);
        // The list is written empty once at start, before the first tab.
        return last ? (JSON.parse(last)[0]?.layout ?? null) : null;
      });
    // Settled once the split and what the new pane's shell reports are saved.
    await expect.poll(lastLayout).toMatchObject({ type: 'split', ratio: 0.5, a: { cwd: expect.any(String) }, b: { cwd: expect.any(String) } });
    const before = await writes();
    const box = (await divider.boundingBox())!;
    const area = (await page.locator('.tab-layout:visible .pane-area').boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    for (let i = 1; i <= 12; i++) await page.mouse.move(box.x - i * 40, box.y + box.height / 2);
    // Far past the left edge: the ratio stays at its bound.
    await page.mouse.move(area.x - 200, box.y + box.height / 2);
    await page.mouse.up();
    // Dragged past the edge, the ratio ends at its bound: once that is saved, the drag has nothing
    // more to save.
    await expect.poll(async () => (await lastLayout())?.ratio).toBe(0.1);
    const all = await page.evaluate(() => (window as unknown as { tabWrites: string[] }).tabWrites);
    expect(all.length - before).toBe(1);
    const ratio = JSON.parse(all.at(-1)!)[0].layout.ratio as number;
    expect(ratio).toBeGreaterThanOrEqual(0.1);
    expect(ratio).toBeLessThanOrEqual(0.9);
    expect(ratio).not.toBe(0.5);
  });

  test('Escape during text composition closes nothing', async ({ page, hosts }) => {
    await page.addInitScript(() => localStorage.setItem('quorvane.locale', 'en'));
    const host = await hosts.start(['--multi']);
    await page.goto(host.url);
    await openShellFromWelcome(page);
    await tabs(page).first().click({ button: 'right' });
    const menu = page.locator('.tab-menu');
    await expect(menu).toBeVisible();
    await page.evaluate(() => {
      const e = new KeyboardEvent('keydown', { key: 'Escape', isComposing: true, bubbles: true, cancelable: true });
      (document.activeElement ?? document.body).dispatchEvent(e);
    });
    await nextFrame(page);
    await expect(menu).toBeVisible();
    await page.keyboard.press('Escape');
    await expect(menu).toHaveCount(0);
    await expect(tabs(page)).toHaveCount(1);
  });

  test('the paper theme marks the page as light', async ({ page, hosts }) => {
    await page.addInitScript(() => localStorage.setItem('quorvane.theme', 'paper'));
    const host = await hosts.start(['--multi']);
    await page.goto(host.url);
    await expect(page.locator('html')).toHaveAttribute('data-dark', 'false');
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'paper');
  });

  for (const locale of ['ko', 'en']) {
    test(`the empty main window in ${locale} draws real glyphs`, async ({ page, hosts }, testInfo) => {
      await page.addInitScript((l) => localStorage.setItem('quorvane.locale', l), locale);
      const host = await hosts.start(['--multi']);
      await page.goto(host.url);
      const subtitle = page.locator('.welcome-sub');
      await expect(subtitle).toBeVisible();
      await page.evaluate(() => document.fonts.ready);
      const shot = testInfo.outputPath(`empty-window-${locale}.png`);
      await page.screenshot({ path: shot });
      await testInfo.attach(`empty main window (${locale})`, { path: shot });
      // Each character of the subtitle, drawn in the subtitle's own font, must differ from
      // the box drawn for a character no font has.
      const boxes = await subtitle.evaluate((el) => {
        const font = getComputedStyle(el).font;
        const draw = (ch: string) => {
          const c = document.createElement('canvas');
          c.width = 48;
          c.height = 48;
          const g = c.getContext('2d')!;
          g.font = font.replace(/\d+(\.\d+)?px/, '32px');
          g.fillStyle = '#000';
          g.fillText(ch, 4, 36);
          return Array.from(g.getImageData(0, 0, 48, 48).data).join(',');
        };
        const missing = draw('\u{10FFFD}');
        const chars = [...new Set([...(el.textContent ?? '')].filter((ch) => ch.trim() !== ''))];
        return { count: chars.length, boxed: chars.filter((ch) => draw(ch) === missing) };
      });
      expect(boxes.count).toBeGreaterThan(5);
      expect(boxes.boxed).toEqual([]);
      // The screenshot itself carries drawn text: the subtitle's area is not one flat colour.
      const clip = (await subtitle.boundingBox())!;
      const png = await page.screenshot({ clip });
      const pixels = await page.evaluate(async (b64) => {
        const img = new Image();
        img.src = `data:image/png;base64,${b64}`;
        await img.decode();
        const c = document.createElement('canvas');
        c.width = img.width;
        c.height = img.height;
        const g = c.getContext('2d')!;
        g.drawImage(img, 0, 0);
        const d = g.getImageData(0, 0, c.width, c.height).data;
        const colours = new Set<number>();
        for (let i = 0; i < d.length; i += 4) colours.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
        return colours.size;
      }, png.toString('base64'));
      expect(pixels).toBeGreaterThan(8);
    });
  }
});
