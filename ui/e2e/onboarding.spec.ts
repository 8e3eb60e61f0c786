// The first-start wizard and the note after an update, in a real browser against
// `quorvane --serve`. These tests use `firstStartTest`: each page starts with empty storage, as a
// new user's does.
import type { Page } from '@playwright/test';
import { expect, firstStartTest as test } from './fixtures';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, type Host } from './host';
import { englishWithoutWebgl } from './pageSetup';

const wizard = (page: Page) => page.locator('.modal.onboard');
const onboarded = (page: Page) => page.evaluate(() => localStorage.getItem('quorvane.onboarded'));
const currentDot = (page: Page) => page.locator('.ob-dots span').evaluateAll((dots) => dots.findIndex((d) => d.classList.contains('on')));

async function openFresh(page: Page, host: Host) {
  await englishWithoutWebgl(page);
  await page.goto(host.url);
  await expect(wizard(page)).toBeVisible({ timeout: 10_000 });
  expect(await onboarded(page)).toBeNull();
}

async function toConnectStep(page: Page) {
  await page.getByRole('button', { name: 'Next' }).click();
  await expect(page.getByRole('heading', { name: "Let's connect" })).toBeVisible();
}

const closings: { way: string; close: (page: Page) => Promise<void>; after?: (page: Page) => Promise<void> }[] = [
  { way: 'Skip', close: (page) => page.getByRole('button', { name: 'Skip' }).click() },
  { way: 'Escape', close: (page) => page.keyboard.press('Escape') },
  { way: 'a click on the backdrop', close: (page) => page.locator('.modal-backdrop').click({ position: { x: 4, y: 4 } }) },
  {
    way: 'Get started on the last step',
    close: async (page) => {
      for (const heading of ["Let's connect", 'Claude hooks — do install them', 'Four things to know']) {
        await page.getByRole('button', { name: 'Next' }).click();
        await expect(page.getByRole('heading', { name: heading })).toBeVisible();
      }
      expect(await currentDot(page)).toBe(3);
      await expect(page.getByRole('button', { name: 'Next' })).toHaveCount(0);
      await page.getByRole('button', { name: 'Get started' }).click();
    },
  },
  {
    way: 'the "Add a server" card',
    close: async (page) => {
      await toConnectStep(page);
      await page.locator('.ob-card', { hasText: 'Add a server' }).click();
    },
    after: (page) => expect(page.locator('.modal.server-editor')).toBeVisible(),
  },
  {
    way: 'the local shell card',
    close: async (page) => {
      await toConnectStep(page);
      await page.locator('.ob-card', { hasText: 'Start with a local shell' }).click();
    },
    after: (page) => expect(page.locator('.pane-box .terminal-wrap[data-session-id]')).toHaveCount(1, { timeout: 15_000 }),
  },
];

for (const { way, close, after } of closings) {
  test(`closing the wizard with ${way} marks onboarding done, and the next start shows no wizard`, async ({ page, hosts }) => {
    const host = await hosts.start(['--multi']);
    await openFresh(page, host);
    await close(page);
    await expect(wizard(page)).toHaveCount(0);
    expect(await onboarded(page)).toBe('1');
    await after?.(page);
    await page.reload();
    await expect(page.getByTestId('app-root')).toBeVisible();
    await expect(page.locator('.toptabs')).toBeVisible();
    await expect(wizard(page)).toHaveCount(0);
  });
}

test('the wizard reopened from the palette starts at its first step and marks onboarding done again', async ({ page, hosts }) => {
  const host = await hosts.start(['--multi']);
  await openFresh(page, host);
  await toConnectStep(page);
  await page.keyboard.press('Escape');
  await expect(wizard(page)).toHaveCount(0);
  await page.evaluate(() => localStorage.removeItem('quorvane.onboarded'));

  await page.keyboard.press('Control+k');
  await page.locator('.palette-input').fill('Show onboarding again');
  await page.keyboard.press('Enter');
  await expect(page.getByRole('heading', { name: 'Welcome to Quorvane' })).toBeVisible();
  expect(await currentDot(page)).toBe(0);
  await page.getByRole('button', { name: 'Skip' }).click();
  await expect(wizard(page)).toHaveCount(0);
  expect(await onboarded(page)).toBe('1');
});

const imports: { name: string; prepare: (home: string) => void; toast: string; heading: string }[] = [
  { name: 'no config file adds nothing and stays', prepare: () => undefined, toast: 'Imported 0 servers', heading: "Let's connect" },
  {
    name: 'a config of wildcard hosts only adds nothing and stays',
    prepare: (home) => writeFileSync(join(home, '.ssh', 'config'), 'Host *\n  User nobody\n'),
    toast: 'Imported 0 servers',
    heading: "Let's connect",
  },
  {
    name: 'a config with a host adds it and moves on',
    prepare: (home) => writeFileSync(join(home, '.ssh', 'config'), 'Host box\n  HostName 10.0.0.7\n  User dev\n'),
    toast: 'Imported 1 servers',
    heading: 'Claude hooks — do install them',
  },
  {
    name: 'an unreadable config warns and stays',
    prepare: (home) => mkdirSync(join(home, '.ssh', 'config')),
    toast: 'read config: ',
    heading: "Let's connect",
  },
];

for (const { name, prepare, toast, heading } of imports) {
  test(`importing the SSH configuration: ${name}`, async ({ page, hosts }) => {
    const env = makeHome();
    mkdirSync(join(env.HOME, '.ssh'), { mode: 0o700 });
    prepare(env.HOME);
    const host = await hosts.start(['--multi'], env);
    await openFresh(page, host);
    await toConnectStep(page);
    await page.locator('.ob-card', { hasText: 'Import ~/.ssh/config' }).click();
    await expect(page.locator('.toast')).toContainText(toast);
    await expect(page.getByRole('heading', { name: heading })).toBeVisible();
    await expect(wizard(page)).toBeVisible();
    // Importing alone does not finish onboarding.
    expect(await onboarded(page)).toBeNull();
  });
}

// One frame and one task later: a store change made before has been drawn.
const settled = (page: Page) => page.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0))));

test.describe('the note after an update', () => {
  const banner = (page: Page) => page.locator('.updated-banner');
  const lastVersion = (page: Page) => page.evaluate(() => localStorage.getItem('quorvane.lastVersion'));

  // The page writes the version it runs as the last step of its version check; the flag tells a
  // start that has done its check from one that has not got there yet.
  const versionNoted = (page: Page) => page.evaluate(() => (window as { versionNoted?: boolean }).versionNoted === true);

  // The first start stores the running version and shows nothing; then an older one is put back.
  async function startAfterUpdate(page: Page, host: Host) {
    await englishWithoutWebgl(page);
    await page.addInitScript(() => {
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (this: Storage, key: string, value: string) {
        setItem.call(this, key, value);
        if (key === 'quorvane.lastVersion') (window as { versionNoted?: boolean }).versionNoted = true;
      };
    });
    await page.goto(host.url);
    await expect.poll(() => versionNoted(page), { timeout: 10_000 }).toBe(true);
    await settled(page);
    await expect(banner(page)).toHaveCount(0);
    expect(await lastVersion(page)).toBe('2.19.1');
    await page.evaluate(() => {
      localStorage.setItem('quorvane.onboarded', '1');
      localStorage.setItem('quorvane.lastVersion', '2.18.0');
    });
    await page.reload();
    await expect(banner(page).locator('.updated-banner-msg')).toHaveText('Updated to v2.19.1', { timeout: 10_000 });
    expect(await lastVersion(page)).toBe('2.19.1');
  }

  test('shows once after the stored version changed, and "×" only removes it', async ({ page, hosts }) => {
    const host = await hosts.start(['--multi']);
    await startAfterUpdate(page, host);
    await page.getByRole('button', { name: 'Dismiss' }).click();
    await expect(banner(page)).toHaveCount(0);
    await expect(page.locator('.changelog-modal')).toHaveCount(0);

    await page.reload();
    await expect.poll(() => versionNoted(page), { timeout: 10_000 }).toBe(true);
    await settled(page);
    await expect(banner(page)).toHaveCount(0);
    expect(await lastVersion(page)).toBe('2.19.1');
  });

  test('"What\'s new" opens the release notes and removes the note', async ({ page, hosts }) => {
    const host = await hosts.start(['--multi']);
    await startAfterUpdate(page, host);
    await page.getByRole('button', { name: "What's new" }).click();
    await expect(page.locator('.changelog-modal')).toBeVisible();
    await expect(banner(page)).toHaveCount(0);
  });
});
