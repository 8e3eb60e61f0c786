// Agent state in a real local shell: a recorded agent prompt line printed in a pane turns it
// "waiting", and a waiting pane in a background window sends one webhook reminder per batch to a
// receiver on loopback.
import { createServer, type IncomingMessage } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { makeHome, saveSettings, type Host } from './host';

// A permission prompt as an agent draws it, recorded from a session: box lines, the question,
// numbered choices.
const PROMPT_LINES = [
  '╭───────────────────────────────────────────╮',
  '│ Bash command                              │',
  '│   rm -rf build                            │',
  '│ Do you want to proceed?                   │',
  '│ ❯ 1. Yes                                  │',
  '│   2. No, and tell Claude what to do       │',
  '╰───────────────────────────────────────────╯',
];

/** Opens a local shell the way a user does on the empty window (the "S" key). */
async function openLocalPane(page: Page, host: Host): Promise<void> {
  await page.goto(host.url);
  await expect(page.getByTestId('welcome')).toBeVisible({ timeout: 10_000 });
  await page.keyboard.press('s');
  await expect(page.locator('.pane-box .terminal-wrap[data-session-id]')).toHaveCount(1, { timeout: 15_000 });
  await page.locator('.pane-box .xterm').click();
}

/**
 * Prints the prompt as a program would. The typed command carries it in Base64: its echo, which
 * comes in while the command is still being typed, must not read as a prompt of its own, or the
 * pane waits, works at the next key and waits again, two spells where one is meant.
 */
async function printPrompt(page: Page) {
  const encoded = Buffer.from(`${PROMPT_LINES.join('\n')}\n`).toString('base64');
  await page.keyboard.type(`clear; echo ${encoded} | base64 -d`);
  await page.keyboard.press('Enter');
}

test('a pane that prints an agent prompt line turns waiting, the status shows it, and the quick reply answers', async ({ page, hosts }) => {
  const host = await hosts.start([], makeHome());
  await page.goto(host.url);
  await saveSettings(page, host, { quickApprove: true });
  await openLocalPane(page, host);
  await printPrompt(page);
  const bar = page.locator('.pane-box .approve-bar');
  await expect(bar).toBeVisible({ timeout: 10_000 });
  await expect(bar.locator('button')).toHaveText(['1', '2', '3', 'Enter', 'Esc']);
  // The window's own status: the tab's state dot and the count of waiting panes.
  await expect(page.locator('.toptabs [class*="agent-waiting"]').first()).toBeVisible();
  await expect(page.locator('.toptabs .tt-badge').first()).toHaveText('1');
  // A quick reply answers the agent: the pane stops waiting at once.
  await bar.locator('button', { hasText: 'Esc' }).click();
  await expect(bar).toBeHidden();
});

test('a webhook reminder for a waiting pane in a background window is posted once per batch', async ({ page, hosts }) => {
  test.setTimeout(90_000);
  const posts: { type: string; body: string }[] = [];
  const receiver = createServer((req: IncomingMessage, res) => {
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', () => {
      posts.push({ type: String(req.headers['content-type'] ?? ''), body });
      res.end('ok');
    });
  });
  await new Promise<void>((r) => receiver.listen(0, '127.0.0.1', r));
  hosts.defer(() => receiver.close());
  const port = (receiver.address() as AddressInfo).port;
  const host = await hosts.start([], makeHome());
  await page.goto(host.url);
  await saveSettings(page, host, { webhookUrl: `http://127.0.0.1:${port}/hook`, webhookFormat: 'json', notifyAgentsOnly: false });
  // The browser reports its page as focused; this window stands for one in the background.
  await page.addInitScript(() => {
    document.hasFocus = () => false;
  });
  await openLocalPane(page, host);
  await printPrompt(page);
  await expect.poll(() => posts.length, { timeout: 30_000 }).toBe(1);
  const sent = JSON.parse(posts[0].body);
  expect(posts[0].type).toContain('application/json');
  expect(sent.text).toMatch(/^\[Quorvane\] .* — .+$/);
  expect(sent.content).toBe(sent.text);
  expect(sent.message).toBe(sent.text);
  // One reminder per waiting spell: nothing more arrives with the next batch.
  await page.waitForTimeout(17_000);
  expect(posts).toHaveLength(1);
});
