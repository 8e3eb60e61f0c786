// Where the keyboard goes as dialogs open and close, in a real browser against `quorvane --serve`
// with a real shell in the pane: into each dialog as it opens, back to the pane's terminal when it
// closes, and never into a shell hidden behind a dialog.
import type { Locator, Page } from '@playwright/test';
import { expect, test, type Hosts } from './fixtures';
import { backendCall, makeHome, saveSettings, withSecretService, type Host } from './host';
import { englishWithoutWebgl } from './pageSetup';
import { recordCommands, type Sent } from './recordCommands';

const terminalInput = (page: Page) => page.locator('.tab-layout:visible .pane-box .xterm-helper-textarea');

/** Bytes the page typed into shells, decoded, in order. */
const typedIntoShells = (sent: Sent[]) =>
  sent.filter((c) => c.cmd === 'ssh_send').map((c) => Buffer.from(String(c.args.b64), 'base64').toString());

/** Keys typed into a pane before its shell is connected have no session to go to. */
const shellConnected = (page: Page) => expect(page.locator('.tab-layout:visible .terminal-wrap[data-session-id]')).toHaveCount(1);

/**
 * A window with one local shell whose terminal has the keyboard. The credential store is a real
 * one, so that an entry without a stored password asks for it. `prepare` changes the stored
 * configuration, which the page then loads afresh.
 */
async function shellWithKeyboard(page: Page, hosts: Hosts, prepare?: (page: Page, host: Host) => Promise<void>): Promise<{ host: Host; sent: Sent[] }> {
  await englishWithoutWebgl(page);
  const host = await hosts.start(['--multi'], { ...makeHome(), SHELL: '/bin/bash' }, [withSecretService]);
  const sent = recordCommands(page);
  await page.goto(host.url);
  if (prepare) {
    await expect(page.getByTestId('welcome')).toBeVisible();
    await prepare(page, host);
    await page.reload();
  }
  await expect(page.getByTestId('welcome')).toBeVisible();
  await page.locator('body').press('s');
  await shellConnected(page);
  await page.locator('.tab-layout:visible .pane-box .xterm').click();
  await page.keyboard.type('echo shell-ready\n');
  await expect(page.locator('.tab-layout:visible .pane-box')).toContainText('shell-ready');
  await expect(terminalInput(page)).toBeFocused();
  return { host, sent };
}

async function fromPalette(page: Page, label: string): Promise<void> {
  await page.keyboard.press('Control+Shift+K');
  await page.locator('.palette-input').fill(label);
  await page.locator('.palette-input').press('Enter');
}

interface DialogCase {
  name: string;
  prepare?: (page: Page, host: Host) => Promise<void>;
  open: (page: Page) => Promise<void>;
  /** The element that has the keyboard once the dialog is up. */
  focused: (page: Page) => Locator;
  close: (page: Page) => Promise<void>;
  gone: (page: Page) => Locator;
}

const escape = (page: Page) => page.keyboard.press('Escape');

const dialogs: DialogCase[] = [
  {
    name: 'settings opened with Ctrl+,',
    open: (page) => page.keyboard.press('Control+Comma'),
    focused: (page) => page.getByPlaceholder('Search settings…'),
    close: escape,
    gone: (page) => page.getByTestId('settings-view'),
  },
  {
    name: 'the palette',
    open: (page) => page.keyboard.press('Control+Shift+K'),
    focused: (page) => page.locator('.palette-input'),
    close: escape,
    gone: (page) => page.locator('.palette'),
  },
  {
    name: 'the server editor opened from the palette',
    open: (page) => fromPalette(page, 'Add server'),
    focused: (page) => page.getByTestId('server-editor').getByPlaceholder('prod-ubuntu'),
    close: escape,
    gone: (page) => page.getByTestId('server-editor'),
  },
  {
    name: 'the password prompt of an entry without a stored password',
    prepare: async (page, host) => {
      const entry = { id: '', kind: 'ssh', name: 'pw-box', host: '127.0.0.1', port: 1, user: 'ann', auth: 'password', tags: [] };
      await backendCall(page, host, 'save_server', { server: entry });
    },
    open: (page) => fromPalette(page, 'Connect: pw-box'),
    focused: (page) => page.getByTestId('password-prompt').locator('input[type=password]'),
    close: (page) => page.getByTestId('password-prompt').getByRole('button', { name: 'Cancel' }).click(),
    gone: (page) => page.getByTestId('password-prompt'),
  },
  {
    name: 'the quit question',
    prepare: (page, host) => saveSettings(page, host, { closeToTray: false }),
    // The page's own close button, pressed with the pointer as a user does.
    open: (page) => page.locator('.wc-close').click(),
    focused: (page) => page.locator('.confirm-card').getByRole('button', { name: 'Cancel' }),
    close: escape,
    gone: (page) => page.locator('.confirm-card'),
  },
];

test.describe('the keyboard and dialogs', () => {
  for (const c of dialogs) {
    test(`${c.name} takes the keyboard and gives it back to the terminal`, async ({ page, hosts }) => {
      await shellWithKeyboard(page, hosts, c.prepare);
      await c.open(page);
      await expect(c.focused(page)).toBeFocused();
      await c.close(page);
      await expect(c.gone(page)).toHaveCount(0);
      await expect(terminalInput(page)).toBeFocused();
    });
  }

  test('typing after Ctrl+, reaches no shell, and Escape closes the settings', async ({ page, hosts }) => {
    const { sent } = await shellWithKeyboard(page, hosts);
    await page.keyboard.press('Control+Comma');
    await expect(page.getByTestId('settings-view')).toBeVisible();
    await page.keyboard.type('echo x');
    await page.keyboard.press('Enter');
    await expect(page.getByPlaceholder('Search settings…')).toHaveValue('echo x');
    await page.keyboard.press('Escape');
    await expect(page.getByTestId('settings-view')).toHaveCount(0);
    await expect(terminalInput(page)).toBeFocused();
    // Typed after the panel closed: once this reaches the shell, anything typed before it would have.
    await page.keyboard.type('echo after-settings\n');
    await expect(page.locator('.tab-layout:visible .pane-box')).toContainText('after-settings');
    const typed = typedIntoShells(sent).join('');
    expect(typed).toContain('echo after-settings');
    expect(typed).not.toContain('echo x');
  });
});


const tabs = (page: Page) => page.locator('.toptabs .ttab');
const visiblePane = (page: Page) => page.locator('.tab-layout:visible .pane-box');

/**
 * Types a command and waits for the shell of the visible pane to run it: the command line and
 * its output both show in that terminal.
 */
async function typingReachesTerminal(page: Page): Promise<void> {
  await shellConnected(page);
  await page.keyboard.type('echo typed-here');
  await page.keyboard.press('Enter');
  await expect(visiblePane(page)).toContainText(/echo typed-here[\s\S]*typed-here/);
}

/** Fills the sidebar's search with a quick-connect target and presses its row. */
async function quickConnect(page: Page): Promise<void> {
  await page.getByPlaceholder('Search servers…').click();
  await page.keyboard.type('ann@127.0.0.1:1');
  await page.locator('.srow.adhoc').click();
  await expect(page.getByTestId('password-prompt')).toBeVisible();
}

interface PointerCase {
  name: string;
  prepare?: (page: Page, host: Host) => Promise<void>;
  /** What the mouse does, closing again whatever it opened. */
  act: (page: Page) => Promise<void>;
}

const pointerCases: PointerCase[] = [
  {
    name: 'clicking another tab',
    act: async (page) => {
      await page.getByRole('button', { name: '+ Local shell' }).click();
      await expect(tabs(page)).toHaveCount(2);
      await tabs(page).first().click();
      await expect(tabs(page).first()).toHaveClass(/active/);
    },
  },
  {
    name: 'clicking the active tab after a click in the sidebar search',
    act: async (page) => {
      await page.getByPlaceholder('Search servers…').click();
      await tabs(page).first().click();
    },
  },
  {
    name: 'renaming a tab, ended with Enter',
    act: async (page) => {
      await tabs(page).first().locator('.ttab-title').dblclick();
      await page.locator('.ttab-rename').fill('build box');
      await page.keyboard.press('Enter');
      await expect(tabs(page).first()).toContainText('build box');
    },
  },
  {
    name: 'renaming a tab, ended with Escape',
    act: async (page) => {
      await tabs(page).first().locator('.ttab-title').dblclick();
      await expect(page.locator('.ttab-rename')).toBeFocused();
      await page.keyboard.press('Escape');
      await expect(page.locator('.ttab-rename')).toHaveCount(0);
    },
  },
  ...(['Cancel', 'Escape'] as const).map(
    (answer): PointerCase => ({
      name: `the quit question from the page's close button, answered with ${answer}`,
      prepare: (page, host) => saveSettings(page, host, { closeToTray: false }),
      act: async (page) => {
        await page.locator('.wc-close').click();
        const card = page.locator('.confirm-card');
        await expect(card.getByRole('button', { name: 'Cancel' })).toBeFocused();
        if (answer === 'Cancel') await card.getByRole('button', { name: 'Cancel' }).click();
        else await page.keyboard.press('Escape');
        await expect(card).toHaveCount(0);
      },
    }),
  ),
  {
    name: 'the tab context menu, closed with Escape',
    act: async (page) => {
      await tabs(page).first().click({ button: 'right' });
      await expect(page.locator('.tab-menu').getByRole('menuitem', { name: 'Rename' })).toBeFocused();
      await page.keyboard.press('Escape');
      await expect(page.locator('.tab-menu')).toHaveCount(0);
    },
  },
  {
    name: 'the pane context menu, closed with Escape',
    act: async (page) => {
      // Shift opens the menu whatever the right button is set to do.
      await visiblePane(page).locator('.xterm-screen').click({ button: 'right', modifiers: ['Shift'] });
      await expect(page.locator('.tab-menu').getByRole('menuitem', { name: 'Paste' })).toBeFocused();
      await page.keyboard.press('Escape');
      await expect(page.locator('.tab-menu')).toHaveCount(0);
    },
  },
  {
    name: 'the tab list (≡), closed with Escape',
    act: async (page) => {
      await page.locator('.tt-list-btn').click();
      await expect(page.locator('.ttab-list')).toBeVisible();
      await page.keyboard.press('Escape');
      await expect(page.locator('.ttab-list')).toHaveCount(0);
    },
  },
  {
    name: 'the settings gear, closed with Escape',
    act: async (page) => {
      await page.locator('.status-settings').click();
      await expect(page.getByPlaceholder('Search settings…')).toBeFocused();
      await page.keyboard.press('Escape');
      await expect(page.getByTestId('settings-view')).toHaveCount(0);
    },
  },
  {
    name: '"+ Add server", closed with Escape',
    act: async (page) => {
      await page.getByRole('button', { name: '+ Add server' }).click();
      await expect(page.getByTestId('server-editor').getByPlaceholder('prod-ubuntu')).toBeFocused();
      await page.keyboard.press('Escape');
      await expect(page.getByTestId('server-editor')).toHaveCount(0);
    },
  },
  ...(['Cancel', 'Escape'] as const).map(
    (answer): PointerCase => ({
      name: `the quick-connect password prompt, closed with ${answer}`,
      act: async (page) => {
        await quickConnect(page);
        const prompt = page.getByTestId('password-prompt');
        if (answer === 'Cancel') await prompt.getByRole('button', { name: 'Cancel' }).click();
        else await page.keyboard.press('Escape');
        await expect(prompt).toHaveCount(0);
      },
    }),
  ),
  {
    name: 'the search bar, closed with Escape from its Aa button',
    act: async (page) => {
      await page.keyboard.press('Control+f');
      await expect(page.locator('.term-search input')).toBeFocused();
      await page.locator('.term-search').getByTitle('Match case').click();
      await page.keyboard.press('Escape');
      await expect(page.locator('.term-search')).toHaveCount(0);
    },
  },
];

test.describe('the keyboard after the mouse', () => {
  for (const c of pointerCases) {
    test(`after ${c.name}, typing reaches the active terminal and nothing else did`, async ({ page, hosts }) => {
      const { sent } = await shellWithKeyboard(page, hosts, c.prepare);
      const before = sent.length;
      await c.act(page);
      await typingReachesTerminal(page);
      // Not an Escape, a rename or a search text on the way: only what was typed at the end.
      expect(typedIntoShells(sent.slice(before)).join('')).toBe('echo typed-here\r');
    });
  }

  test('the tab menu works with the arrow keys, Enter and Escape alone', async ({ page, hosts }) => {
    await shellWithKeyboard(page, hosts);
    const menu = page.locator('.tab-menu');
    const item = (name: string) => menu.getByRole('menuitem', { name, exact: true });
    await tabs(page).first().click({ button: 'right' });
    await expect(item('Rename')).toBeFocused();
    await page.keyboard.press('ArrowUp');
    await expect(item('Close all tabs')).toBeFocused();
    // The only tab has no others and none to its right: the arrows pass over those two items.
    await expect(item('Close others')).toBeDisabled();
    await expect(item('Close tabs to the right')).toBeDisabled();
    await page.keyboard.press('ArrowUp');
    await expect(item('Close')).toBeFocused();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await expect(item('Duplicate')).toBeFocused();
    // Tab walks the menu's items round and never leaves the open menu for the bar behind it.
    for (let i = 0; i < 16; i++) {
      await page.keyboard.press('Tab');
      expect(await page.evaluate(() => document.activeElement?.closest('.tab-menu') !== null)).toBe(true);
    }
    await page.keyboard.press('Escape');
    await expect(menu).toHaveCount(0);
    await typingReachesTerminal(page);

    // Enter runs the focused item: a rename, typed and confirmed from the keyboard.
    await tabs(page).first().click({ button: 'right' });
    await expect(item('Rename')).toBeFocused();
    await page.keyboard.press('Enter');
    await expect(menu).toHaveCount(0);
    await expect(page.locator('.ttab-rename')).toBeFocused();
    await page.keyboard.press('Control+a');
    await page.keyboard.type('keyed');
    await page.keyboard.press('Enter');
    await expect(tabs(page).first()).toContainText('keyed');

    // And a duplicate, which becomes the active tab with the keyboard in its terminal.
    await tabs(page).first().click({ button: 'right' });
    await page.keyboard.press('ArrowDown');
    await expect(item('Duplicate')).toBeFocused();
    await page.keyboard.press('Enter');
    await expect(tabs(page)).toHaveCount(2);
    await expect(tabs(page).nth(1)).toHaveClass(/active/);
    await typingReachesTerminal(page);
  });
});
