// The right panel in a real browser against `quorvane --serve`, with a generated HOME holding an
// agent's past sessions and a few folders.
import { mkdirSync, mkdtempSync, readdirSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { backendCall, makeHome, withSecretService } from './host';
import { englishWithoutWebgl } from './pageSetup';
import { recordCommands, type Sent } from './recordCommands';
import { startSshd } from './sshd';

/** A Claude session file as the agent writes it: one JSON line per event. */
function writeClaudeSession(home: string, id: string, cwd: string, prompt: string, ageMinutes: number): void {
  const dir = join(home, '.claude', 'projects', cwd.replace(/[^A-Za-z0-9]/g, '-'));
  mkdirSync(dir, { recursive: true });
  const lines = [
    { type: 'user', sessionId: id, cwd, message: { role: 'user', content: prompt } },
    { type: 'assistant', sessionId: id, cwd, message: { role: 'assistant', content: [{ type: 'text', text: 'Looking into it.' }] } },
  ];
  const file = join(dir, `${id}.jsonl`);
  writeFileSync(file, lines.map((l) => JSON.stringify(l)).join('\n') + '\n');
  const at = new Date(Date.now() - ageMinutes * 60_000);
  utimesSync(file, at, at);
}

async function openPanel(page: Page, url: string, view?: string): Promise<void> {
  await page.goto(url);
  await page.locator('.tt-panel-toggle').click();
  await expect(page.getByTestId('right-panel')).toBeVisible();
  if (view) await page.locator('.sess-views button', { hasText: view }).click();
}

const sentOf = (sent: Sent[], cmd: string) => sent.filter((s) => s.cmd === cmd);

test('the sessions view lists the agent sessions of HOME and resuming one opens a tab that runs the resume command', async ({ page, hosts }) => {
  const env = makeHome();
  const project = join(dirname(env.HOME), "it's proj");
  mkdirSync(project);
  const id = '5b0c2f7e-3a41-4c7e-9f0d-2a6c1e8d4b10';
  writeClaudeSession(env.HOME, id, project, 'fix the login bug', 5);
  writeClaudeSession(env.HOME, '0d1e2f3a-aaaa-4bbb-8ccc-123456789abc', join(dirname(env.HOME), 'other'), 'write the docs', 90);
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi'], env);
  const sent = recordCommands(page);
  await openPanel(page, host.url);
  const rows = page.locator('.sess-list .sess-item');
  await expect(rows).toHaveCount(2, { timeout: 10_000 });
  await expect(page.locator('.sess-gname')).toHaveText(["it's proj", 'other']);
  const row = rows.filter({ hasText: 'fix the login bug' });
  await expect(row.locator('.sess-time')).toHaveText('5m ago');
  // The cwd goes into the copied line as one shell word, its quote escaped.
  await expect(row).toHaveAttribute('title', `cd '${project.replace("'", "'\\''")}' && claude --resume ${id}`);

  await page.locator('.sess-search input').fill('LOGIN');
  await expect(rows).toHaveCount(1);
  await expect(page.locator('.sess-mark')).toHaveText('login');

  await row.click();
  await expect(page.getByTestId('right-panel')).toBeHidden();
  await expect(page.locator('.toptabs')).toContainText("it's proj");
  await expect.poll(() => sentOf(sent, 'local_connect').length, { timeout: 10_000 }).toBe(1);
  const params = sentOf(sent, 'local_connect')[0].args.params as Record<string, unknown>;
  expect(params.startup).toBe(`claude --resume ${id}`);
  expect(params.cwd).toBe(project);
});

test('the palette opens the session history, whose log viewer shows the conversation of a past session', async ({ page, hosts }) => {
  const env = makeHome();
  writeClaudeSession(env.HOME, 'abcdef-123456', '/srv/app', 'add a health check', 1);
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi'], env);
  await page.goto(host.url);
  await expect(page.getByTestId('welcome')).toBeVisible({ timeout: 10_000 });
  await page.keyboard.press('Control+K');
  await page.locator('.palette-input').fill('session history');
  await expect(page.locator('.palette-item').first().locator('.palette-label')).toHaveText('Claude session history');
  await page.locator('.palette-input').press('Enter');
  await expect(page.getByTestId('right-panel')).toBeVisible();
  await page.locator('.sess-item').click({ button: 'right' });
  await page.locator('.tab-menu .item', { hasText: 'View log' }).click();
  const viewer = page.getByTestId('log-viewer');
  await expect(viewer.locator('.lt-role')).toHaveText(['You', 'Claude']);
  await expect(viewer.locator('.lt-text')).toHaveText(['add a health check', 'Looking into it.']);
  await page.keyboard.press('Escape');
  await expect(viewer).toBeHidden();
  await expect(page.getByTestId('right-panel')).toBeVisible();
});

test('with "New folder" and "New folder 2" present, the new-folder action creates "New folder 3" and starts renaming it; a typed name replaces it', async ({ page, hosts }) => {
  const env = makeHome();
  mkdirSync(join(env.HOME, 'New folder'));
  mkdirSync(join(env.HOME, 'New folder 2'));
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi'], env);
  const sent = recordCommands(page);
  await openPanel(page, host.url, 'Files');
  await expect(page.getByTestId('files-path')).toHaveValue(env.HOME, { timeout: 10_000 });
  const list = page.getByTestId('file-list');
  await expect(list.locator('.ex-item .ex-name')).toContainText(['..', 'New folder', 'New folder 2']);
  const box = (await list.boundingBox())!;
  await list.click({ button: 'right', position: { x: 10, y: box.height - 10 } });
  await page.locator('.tab-menu .item', { hasText: 'New folder' }).click();
  await expect(page.locator('.ex-rename')).toBeFocused();
  await expect(page.locator('.ex-rename')).toHaveValue('New folder 3');
  expect(sentOf(sent, 'local_mkdir').map((s) => s.args)).toEqual([{ path: join(env.HOME, 'New folder 3') }]);
  expect(readdirSync(env.HOME).filter((n) => n.startsWith('New folder')).sort()).toEqual(['New folder', 'New folder 2', 'New folder 3']);
  // Typed key by key, as a user does: the name starts selected, so it is replaced, not extended.
  await page.keyboard.type('made-from-panel');
  await page.keyboard.press('Enter');
  await expect(page.locator('.ex-rename')).toHaveCount(0);
  await expect(list.locator('.ex-item .ex-name', { hasText: 'made-from-panel' })).toHaveText('made-from-panel');
  expect(readdirSync(env.HOME).filter((n) => n.startsWith('New folder') || n.startsWith('made')).sort()).toEqual([
    'New folder',
    'New folder 2',
    'made-from-panel',
  ]);
});

test('renaming an entry to "a/b" calls nothing; a plain new name renames it, also when a click elsewhere ends the edit', async ({ page, hosts }) => {
  const env = makeHome();
  writeFileSync(join(env.HOME, 'notes.txt'), 'x');
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi'], env);
  const sent = recordCommands(page);
  await openPanel(page, host.url, 'Files');
  const entry = page.locator('.ex-item', { hasText: 'notes.txt' });
  await expect(entry.locator('.ex-size')).toHaveText('1B', { timeout: 10_000 });
  const rename = async (name: string) => {
    await entry.click({ button: 'right' });
    await page.locator('.tab-menu .item', { hasText: 'Rename' }).click();
    await page.locator('.ex-rename').fill(name);
    await page.locator('.ex-rename').press('Enter');
    await expect(page.locator('.ex-rename')).toHaveCount(0);
  };
  // Escape closes the menu first, then the panel.
  await entry.click({ button: 'right' });
  await page.keyboard.press('Escape');
  await expect(page.locator('.tab-menu')).toHaveCount(0);
  await expect(page.getByTestId('right-panel')).toBeVisible();

  await rename('a/b');
  await rename('c.txt');
  await expect(page.locator('.ex-item', { hasText: 'c.txt' })).toBeVisible();
  expect(sentOf(sent, 'local_rename').map((s) => s.args)).toEqual([{ from: join(env.HOME, 'notes.txt'), to: join(env.HOME, 'c.txt') }]);
  expect(readdirSync(env.HOME)).toContain('c.txt');

  // Leaving the field with a click applies the name, and the keyboard stays where the click put it.
  await page.locator('.ex-item', { hasText: 'c.txt' }).click({ button: 'right' });
  await page.locator('.tab-menu .item', { hasText: 'Rename' }).click();
  await page.locator('.ex-rename').fill('d.txt');
  await page.getByTestId('files-path').click();
  await expect(page.locator('.ex-item', { hasText: 'd.txt' })).toBeVisible();
  await expect(page.getByTestId('files-path')).toBeFocused();
  await page.keyboard.press('Escape');
  await expect(page.getByTestId('right-panel')).toBeHidden();
});

test('dragging an entry onto a terminal types its path quoted for the shell; a name with a control character is refused', async ({ page, hosts }) => {
  const env = makeHome();
  writeFileSync(join(env.HOME, 'my notes.txt'), 'x');
  writeFileSync(join(env.HOME, 'bad\u001bname'), 'x');
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi'], env);
  const sent = recordCommands(page);
  await page.goto(host.url);
  await expect(page.getByTestId('welcome')).toBeVisible({ timeout: 10_000 });
  await page.keyboard.press('s');
  const terminal = page.locator('.pane-box .terminal-wrap[data-session-id]');
  await expect(terminal).toHaveCount(1, { timeout: 15_000 });
  await page.locator('.tt-panel-toggle').click();
  await page.locator('.sess-views button', { hasText: 'Files' }).click();

  const entry = page.locator('.ex-item', { hasText: 'my notes.txt' });
  const from = (await entry.boundingBox())!;
  const to = (await terminal.boundingBox())!;
  await page.mouse.move(from.x + 20, from.y + from.height / 2);
  await page.mouse.down();
  // 5 px is still a click.
  await page.mouse.move(from.x + 25, from.y + from.height / 2);
  await expect(page.locator('.path-ghost')).toHaveCount(0);
  await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 5 });
  await expect(page.locator('.path-ghost')).toHaveText('my notes.txt');
  await page.mouse.up();
  await expect(page.locator('.path-ghost')).toHaveCount(0);
  await expect(page.locator('.pane-box .xterm-rows')).toContainText(`'${join(env.HOME, 'my notes.txt')}'`, { timeout: 10_000 });

  const typed = () => sentOf(sent, 'ssh_send').length;
  const before = typed();
  await page.locator('.ex-item', { hasText: /^bad.name/ }).click({ button: 'right' });
  await page.locator('.tab-menu .item', { hasText: 'Insert path into terminal' }).click();
  await expect(page.locator('.toast')).toContainText('control characters');
  expect(typed()).toBe(before);
});

test('a server with a connected SSH pane joins the host menu; its sessions and files come from the server', async ({ page, hosts }) => {
  const remoteHome = mkdtempSync(join(tmpdir(), 'quorvane-e2e-remote-'));
  mkdirSync(join(remoteHome, 'zeta'));
  mkdirSync(join(remoteHome, 'Alpha'));
  writeFileSync(join(remoteHome, 'beta.txt'), 'hello');
  const id = '7c9d1e2f-1111-4222-8333-444455556666';
  writeClaudeSession(remoteHome, id, '/srv/api', 'tune the cache', 3);
  const sshd = await startSshd({ home: remoteHome });
  hosts.defer(() => sshd.stop());
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi'], makeHome(), [withSecretService]);
  const sent = recordCommands(page);
  await page.goto(host.url);
  await backendCall(page, host, 'trust_host_key', { host: '127.0.0.1', port: sshd.port, detail: sshd.hostKeyDetail });
  const entry = { id: '', kind: 'ssh', name: 'rig', host: '127.0.0.1', port: sshd.port, user: sshd.user, auth: 'key', keyRef: sshd.clientKey, tags: [], forwards: [] };
  await backendCall(page, host, 'save_server', { server: entry });
  await page.reload();
  await page.locator('.tt-panel-toggle').click();
  await page.locator('.sess-hostbtn').click();
  await expect(page.locator('.host-item .host-label')).toHaveText(['Local']);
  await page.keyboard.press('Escape');

  await page.locator('.srow', { hasText: 'rig' }).click();
  await expect(page.locator('.statusbar .status-badge')).toHaveText('connected', { timeout: 20_000 });
  await page.locator('.sess-hostbtn').click();
  await expect(page.locator('.host-item .host-label')).toHaveText(['Local', 'rig']);
  await page.locator('.host-item', { hasText: 'rig' }).click();
  await expect(page.locator('.sess-hostname')).toHaveText('rig');
  const row = page.locator('.sess-item', { hasText: 'tune the cache' });
  await expect(row).toHaveAttribute('title', `cd '/srv/api' && claude --resume ${id}`, { timeout: 20_000 });

  await page.locator('.sess-views button', { hasText: 'Files' }).click();
  // Folders first, then by name whatever the case.
  await expect(page.getByTestId('file-list').locator('.ex-name')).toHaveText(['..', '.claude', 'Alpha', 'zeta', 'beta.txt'], { timeout: 20_000 });
  await expect(page.locator('.ex-item', { hasText: 'beta.txt' }).locator('.ex-size')).toHaveText('5B');

  // Closing the panel closes the SFTP connection the view opened.
  await page.locator('.tt-panel-toggle').click();
  await expect.poll(() => sentOf(sent, 'sftp_disconnect').length).toBe(1);
  expect(sentOf(sent, 'sftp_disconnect')[0].args.id).toBe(sentOf(sent, 'sftp_list')[0].args.id);
});

test('a path too long for its field loses its start, so the current folder’s name stays in sight', async ({ page, hosts }) => {
  const env = makeHome();
  const deep = join(env.HOME, 'a-rather-long-folder-name', 'another-long-folder-name', 'and-one-more-level', 'current-folder');
  mkdirSync(deep, { recursive: true });
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi'], env);
  await openPanel(page, host.url, 'Files');
  const field = page.getByTestId('files-path');
  await expect(field).toHaveValue(env.HOME, { timeout: 10_000 });
  // Down folder by folder with the pointer, the field never focused.
  for (const name of deep.slice(env.HOME.length + 1).split('/')) await page.locator('.ex-item', { hasText: name }).click();
  await expect(field).toHaveValue(deep);
  const scroll = () => field.evaluate((el: HTMLInputElement) => ({ overflow: el.scrollWidth > el.clientWidth, atEnd: el.scrollLeft + el.clientWidth >= el.scrollWidth - 1 }));
  await expect.poll(scroll).toEqual({ overflow: true, atEnd: true });
});
