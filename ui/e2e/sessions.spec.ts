// Terminal panes against `quorvane --serve` with real local shells. Panes are opened the way a
// user gets them: the folder given with --cwd opens a local tab, and saved tabs come back on the
// next start.
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { mkdtempSync, realpathSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeHome, saveSettings, type Host } from './host';
import { englishWithoutWebgl } from './pageSetup';

interface Frame {
  dir: 'sent' | 'received';
  msg: { id?: number; cmd?: string; args?: Record<string, unknown>; event?: string; payload?: Record<string, unknown>; ok?: unknown; err?: string };
}

/** Every message between the page and the host, in the order the browser saw them. */
function recordFrames(page: Page): Frame[] {
  const frames: Frame[] = [];
  page.on('websocket', (ws) => {
    const take = (dir: Frame['dir']) => (f: { payload: string | Buffer }) => {
      try {
        frames.push({ dir, msg: JSON.parse(String(f.payload)) });
      } catch {
        // not a message of the bridge
      }
    };
    ws.on('framesent', take('sent'));
    ws.on('framereceived', take('received'));
  });
  return frames;
}

const sent = (frames: Frame[], cmd: string) => frames.filter((f) => f.dir === 'sent' && f.msg.cmd === cmd).map((f) => f.msg.args ?? {});

async function waitForMainWindow(page: Page) {
  await expect(page.getByTestId('app-root')).toBeVisible();
  await expect(page.locator('.toptabs')).toBeAttached({ timeout: 5000 });
}

const pane = (page: Page) => page.locator('.terminal-area:not([hidden]) .terminal-wrap').first();
const rows = (page: Page) => pane(page).locator('.xterm-rows');
const screenLines = async (page: Page) => (await rows(page).innerText()).split('\n').map((l) => l.replace(/\u00a0/g, ' ').trimEnd());

async function openLocalPane(page: Page, host: Host) {
  await page.goto(host.url);
  await waitForMainWindow(page);
  await expect(pane(page)).toHaveAttribute('data-session-id', /.+/, { timeout: 15_000 });
}

async function typeLine(page: Page, text: string) {
  await pane(page).locator('.xterm-helper-textarea').focus();
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

const folder = () => realpathSync(mkdtempSync(join(tmpdir(), 'quorvane-pane-')));

test('typing in a local pane shows the echo, and acknowledgements follow what the view consumed', async ({ page, hosts }) => {
  const frames = recordFrames(page);
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi', '--cwd', folder()]);
  await openLocalPane(page, host);
  const sessionId = (await pane(page).getAttribute('data-session-id'))!;
  await typeLine(page, 'echo hi');
  await expect.poll(async () => (await screenLines(page)).includes('hi'), { timeout: 10_000 }).toBe(true);

  // Every acknowledgement covers only bytes that had already reached the page before it.
  let received = 0;
  let acked = 0;
  const settled = async () => {
    received = 0;
    acked = 0;
    for (const f of frames) {
      if (f.dir === 'received' && f.msg.event === 'ssh-data' && f.msg.payload?.sessionId === sessionId) {
        received += Buffer.from(String(f.msg.payload.b64), 'base64').length;
      }
      if (f.dir === 'sent' && f.msg.cmd === 'ssh_ack' && f.msg.args?.sessionId === sessionId) {
        acked += Number(f.msg.args.bytes);
        expect(acked).toBeLessThanOrEqual(received);
      }
    }
    return received > 0 && acked === received;
  };
  await expect.poll(settled, { timeout: 5000 }).toBe(true);
});

test('a read-only pane sends nothing from the keyboard', async ({ page, hosts }) => {
  const frames = recordFrames(page);
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi', '--cwd', folder()]);
  await openLocalPane(page, host);
  await pane(page).hover();
  await pane(page).locator('.pane-lock').click();
  await expect(pane(page)).toHaveClass(/read-only/);
  const before = sent(frames, 'ssh_send').length;
  await typeLine(page, 'echo locked');
  await page.waitForTimeout(500);
  expect(sent(frames, 'ssh_send').length).toBe(before);
  expect(await screenLines(page)).not.toContain('locked');
});

test('Ctrl and + makes the font bigger up to 30 and no further', async ({ page, hosts }) => {
  const frames = recordFrames(page);
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi', '--cwd', folder()]);
  await openLocalPane(page, host);
  await pane(page).locator('.xterm-helper-textarea').focus();
  for (let i = 0; i < 20; i++) await page.keyboard.press('Control+Equal');
  // The settings are saved 400 ms after the last change; the window may save them on its own too.
  const sizes = () => sent(frames, 'save_settings').map((a) => (a.settings as { fontSize: number }).fontSize);
  await expect.poll(() => sizes().at(-1), { timeout: 5000 }).toBe(30);
  expect(Math.max(...sizes())).toBe(30);
});

test('escape sequences: OSC 7 sets the folder, OSC 52 only writes, a file: link is not opened', async ({ page, hosts }) => {
  const frames = recordFrames(page);
  await englishWithoutWebgl(page);
  const start = folder();
  const host = await hosts.start(['--multi', '--cwd', start]);
  await openLocalPane(page, host);

  await typeLine(page, "printf '\\e]7;file:///tmp\\a'");
  await expect.poll(() => sent(frames, 'coord_update').some((a) => a.cwd === '/tmp'), { timeout: 5000 }).toBe(true);

  // "?" asks to read the clipboard, which a pane never answers; the write after it is taken.
  await typeLine(page, "printf '\\e]52;c;?\\a'; printf '\\e]52;c;aGk=\\a'; echo done52");
  await expect.poll(async () => (await screenLines(page)).includes('done52'), { timeout: 5000 }).toBe(true);
  await page.waitForTimeout(300);
  expect(sent(frames, 'plugin:clipboard-manager|read_text')).toEqual([]);
  expect(sent(frames, 'plugin:clipboard-manager|write_text')).toEqual([{ text: 'hi' }]);

  await typeLine(page, "clear; printf '\\e]8;;file:///etc/passwd\\aFILELINK\\e]8;;\\a   \\e]8;;https://example.com/x\\aWEBLINK\\e]8;;\\a\\n'");
  const fileLink = rows(page).getByText('FILELINK', { exact: true });
  const webLink = rows(page).getByText('WEBLINK', { exact: true });
  await expect(webLink).toBeVisible({ timeout: 5000 });
  await expect(fileLink).toBeVisible({ timeout: 5000 });
  // The browser's pointer input does not reach the view's link detection in headless runs, so
  // the pointer events a click makes are sent to the view's screen where the text is drawn.
  for (const link of [fileLink, webLink]) {
    // The row is drawn anew while the shell's prompt arrives; a box read mid-draw is missing.
    let box = await link.boundingBox();
    for (let tries = 0; !box && tries < 50; tries++) {
      await page.waitForTimeout(100);
      box = await link.boundingBox();
    }
    if (!box) throw new Error('the link text never settled on screen');
    await pane(page).locator('.xterm-screen').evaluate(
      async (screen, { x, y }) => {
        const at = { clientX: x, clientY: y, bubbles: true, button: 0 };
        screen.dispatchEvent(new MouseEvent('mouseover', at));
        screen.dispatchEvent(new MouseEvent('mousemove', at));
        // Links are looked up after the pointer moves; wait until the view shows it over one.
        for (let waited = 0; waited < 3000 && !screen.classList.contains('xterm-cursor-pointer'); waited += 50) {
          await new Promise((r) => setTimeout(r, 50));
        }
        screen.dispatchEvent(new MouseEvent('mousedown', at));
        screen.dispatchEvent(new MouseEvent('mouseup', at));
      },
      { x: box.x + box.width / 2, y: box.y + box.height / 2 },
    );
  }
  await expect.poll(() => sent(frames, 'plugin:opener|open_url'), { timeout: 5000 }).toEqual([{ url: 'https://example.com/x' }]);
});

test('resizing while text is selected keeps the selection', async ({ page, hosts }) => {
  const frames = recordFrames(page);
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi', '--cwd', folder()]);
  await openLocalPane(page, host);
  await typeLine(page, 'clear; echo SELECTME');
  const word = rows(page).getByText('SELECTME', { exact: true });
  await expect(word).toBeVisible({ timeout: 5000 });
  const box = (await word.boundingBox())!;
  // A double press selects the word under the pointer.
  await pane(page).locator('.xterm-screen').evaluate(
    (screen, { x, y }) => {
      const at = { clientX: x, clientY: y, bubbles: true, button: 0, detail: 2 };
      screen.dispatchEvent(new MouseEvent('mousedown', at));
      document.dispatchEvent(new MouseEvent('mouseup', at));
    },
    { x: box.x + box.width / 2, y: box.y + box.height / 2 },
  );
  const copies = () => sent(frames, 'plugin:clipboard-manager|write_text').map((a) => a.text);
  await expect.poll(copies, { timeout: 5000 }).toEqual(['SELECTME']);
  await page.setViewportSize({ width: 700, height: 400 });
  await page.waitForTimeout(500);
  await pane(page).locator('.xterm-helper-textarea').focus();
  await page.keyboard.press('Control+Shift+C');
  await expect.poll(copies, { timeout: 5000 }).toEqual(['SELECTME', 'SELECTME']);
});

test('the pane renders and works when WebGL is unavailable', async ({ page, hosts }) => {
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi', '--cwd', folder()]);
  await openLocalPane(page, host);
  await typeLine(page, 'echo $((6*7))');
  await expect.poll(async () => (await screenLines(page)).includes('42'), { timeout: 10_000 }).toBe(true);
});

test('a restored local pane shows its previous output above the "previous session" divider', async ({ page, hosts }) => {
  test.setTimeout(60_000);
  const env = makeHome();
  const frames = recordFrames(page);
  await englishWithoutWebgl(page);
  let host = await hosts.start(['--multi', '--cwd', folder()], env);
  // The same port keeps the page's origin, and so its local storage, across the restart.
  const port = new URL(host.url).port;
  await openLocalPane(page, host);
  await saveSettings(page, host, { startupMode: 'restore' });

  await typeLine(page, 'echo MARK-$((40+2))');
  await expect.poll(async () => (await screenLines(page)).includes('MARK-42'), { timeout: 10_000 }).toBe(true);
  // Leaving the page saves the snapshot, as hiding it does.
  await page.evaluate(() => window.dispatchEvent(new Event('pagehide')));
  await expect
    .poll(() => {
      const save = frames.find((f) => f.dir === 'sent' && f.msg.cmd === 'scrollback_save');
      return save !== undefined && frames.some((f) => f.dir === 'received' && f.msg.id === save.msg.id && 'ok' in f.msg);
    }, { timeout: 5000 })
    .toBe(true);
  // The tab list is saved a moment after its last change: the folder the shell reported.
  await expect.poll(() => page.evaluate(() => localStorage.getItem('quorvane.tabs') ?? ''), { timeout: 5000 }).toMatch(/"kind":"local","cwd":"[^"]+"/);
  await host.stop();

  host = await hosts.start(['--multi', '--port', port], env);
  await page.goto(host.url);
  await expect(pane(page)).toHaveAttribute('data-session-id', /.+/, { timeout: 15_000 });
  await expect.poll(async () => (await screenLines(page)).some((l) => l.includes('previous session')), { timeout: 10_000 }).toBe(true);
  const lines = await screenLines(page);
  const old = lines.indexOf('MARK-42');
  const divider = lines.findIndex((l) => l.includes('── previous session ──'));
  expect(old).toBeGreaterThanOrEqual(0);
  expect(divider).toBeGreaterThan(old);
});

const shown = (page: Page) => page.locator('.tab-layout:visible .terminal-wrap').first();
const shownLines = async (page: Page) =>
  (await shown(page).locator('.xterm-rows').innerText()).split('\n').map((l) => l.replace(/\u00a0/g, ' ').trimEnd());

test('a tab left in the background comes back with the same screen at once and its whole scrollback', async ({ page, hosts }) => {
  // The tab gives up its lines 30 s after it was left with nothing more to show.
  test.setTimeout(90_000);
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi', '--cwd', folder()]);
  await openLocalPane(page, host);
  await shown(page).locator('.xterm-helper-textarea').focus();
  await typeLine(page, "seq -f 'row %g' 1 3000; echo DONE-$((40+2))");
  // The screen to compare with is the one the shell has finished drawing: its prompt after the output.
  const settled = (lines: string[]) => {
    const done = lines.indexOf('DONE-42');
    return done >= 0 && /[#$]$/.test(lines[done + 1] ?? '');
  };
  await expect.poll(async () => settled(await shownLines(page)), { timeout: 15_000 }).toBe(true);
  const left = await shownLines(page);
  const first = await shown(page).getAttribute('data-session-id');

  await page.keyboard.press('Control+Shift+T');
  await expect(shown(page)).not.toHaveAttribute('data-session-id', first ?? '', { timeout: 15_000 });
  await expect(shown(page)).toHaveAttribute('data-session-id', /.+/, { timeout: 15_000 });
  await page.waitForTimeout(35_000);

  // What the first frame in sight paints: read when the size comes back, after the pane's own look
  // at it (observers are told in the order they were made).
  await page.evaluate((id) => {
    const wrap = document.querySelector(`.terminal-wrap[data-session-id="${id}"]`) as HTMLElement;
    const observer = new ResizeObserver(() => {
      if (wrap.clientHeight === 0) return;
      (window as unknown as { firstShown: string }).firstShown = (wrap.querySelector('.xterm-rows') as HTMLElement).innerText;
      observer.disconnect();
    });
    observer.observe(wrap);
  }, first);
  await page.keyboard.press('Control+PageDown');
  await expect(shown(page)).toHaveAttribute('data-session-id', first ?? '');
  const firstShown = await page.evaluate(() => (window as unknown as { firstShown?: string }).firstShown ?? '');
  expect(firstShown.split('\n').map((l) => l.replace(/\u00a0/g, ' ').trimEnd())).toEqual(left);
  expect(await shownLines(page)).toEqual(left);
  await typeLine(page, 'echo BACK-$((1+1))');
  await expect.poll(async () => (await shownLines(page)).includes('BACK-2'), { timeout: 10_000 }).toBe(true);
  for (let i = 0; i < 100; i++) await page.keyboard.press('Shift+PageUp');
  await expect.poll(async () => (await shownLines(page)).slice(0, 3), { timeout: 10_000 }).toEqual(
    expect.arrayContaining(['row 1', 'row 2']),
  );
});
