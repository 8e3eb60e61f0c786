// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { closeOutcome, settleWithin, trayQuitOutcome } from '../../src/app/closeRules';
import { createTray } from '../../src/app/tray';
import type { Settings } from '../../src/model';

const settings = (s: Partial<Settings>) => s as Settings;

afterEach(() => vi.useRealTimers());

describe('what closing the window means', () => {
  it.each([
    { connected: 0, s: null, shown: true, close: 'quit', tray: 'quit' },
    { connected: 0, s: settings({ closeToTray: false, confirmQuit: true }), shown: true, close: 'quit', tray: 'quit' },
    { connected: 2, s: null, shown: true, close: 'tray', tray: 'confirm' },
    { connected: 2, s: settings({ closeToTray: true, confirmQuit: false }), shown: true, close: 'tray', tray: 'quit' },
    { connected: 3, s: settings({ closeToTray: false }), shown: true, close: 'confirm', tray: 'confirm' },
    { connected: 3, s: settings({ closeToTray: false, confirmQuit: false }), shown: true, close: 'quit', tray: 'quit' },
    // No tray host shows the icon: hiding would lose the window, so the quit path runs.
    { connected: 2, s: null, shown: false, close: 'confirm', tray: 'confirm' },
    { connected: 2, s: settings({ closeToTray: true, confirmQuit: false }), shown: false, close: 'quit', tray: 'quit' },
    { connected: 0, s: null, shown: false, close: 'quit', tray: 'quit' },
  ])('$connected connected, tray shown $shown, with $s: close $close, tray quit $tray', ({ connected, s, shown, close, tray }) => {
    expect(closeOutcome(connected, s, shown)).toBe(close);
    expect(trayQuitOutcome(connected, s)).toBe(tray);
  });
});

describe('the snapshot flush before quitting', () => {
  it('a flush that never settles holds the quit for 3 s only', async () => {
    vi.useFakeTimers();
    let settled = false;
    void settleWithin(() => new Promise(() => undefined)).then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(2999);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toBe(true);
  });

  it('a failing flush, thrown or rejected, still lets the quit go on at once', async () => {
    await expect(settleWithin(() => Promise.reject(new Error('disk full')))).resolves.toBeUndefined();
    await expect(
      settleWithin(() => {
        throw new Error('boom');
      }),
    ).resolves.toBeUndefined();
  });
});

describe('the tray icon', () => {
  it('runs its operations one after another and updates an icon it made', async () => {
    const log: string[] = [];
    let release: () => void = () => undefined;
    const call = vi.fn(async (cmd: string, _args?: unknown) => {
      log.push(`start ${cmd}`);
      if (cmd === 'plugin:tray|new' && log.filter((l) => l === 'start plugin:tray|new').length === 1) {
        await new Promise<void>((r) => (release = r));
      }
      log.push(`end ${cmd}`);
      return cmd === 'plugin:app|default_window_icon' ? { width: 1, height: 1, rgba: 'AAAAAA==' } : null;
    });
    const tray = createTray({ open: () => undefined, quit: () => undefined }, { call, listen: () => () => undefined });
    const options = { openText: 'Open', quitText: 'Quit', tooltip: 'Quorvane — 1 session(s) running' };
    void tray.show(options);
    const removed = tray.remove();
    await vi.waitFor(() => expect(log).toContain('start plugin:tray|new'));
    expect(log).not.toContain('start plugin:tray|remove_by_id');
    release();
    await removed;
    expect(log).toEqual([
      'start plugin:app|default_window_icon',
      'end plugin:app|default_window_icon',
      'start plugin:tray|new',
      'end plugin:tray|new',
      'start plugin:tray|remove_by_id',
      'end plugin:tray|remove_by_id',
    ]);
    const newArgs = call.mock.calls.find(([c]) => c === 'plugin:tray|new')![1] as Record<string, unknown>;
    expect(newArgs.menu).toEqual([
      { id: 'open', text: 'Open' },
      { id: 'quit', text: 'Quit' },
    ]);
    expect(newArgs.icon).toEqual({ width: 1, height: 1, rgba: 'AAAAAA==' });

    await tray.show(options); // made anew after the removal
    await tray.show({ ...options, tooltip: 'Quorvane — 1 agent(s) waiting for you' });
    expect(call.mock.calls.slice(-2)).toEqual([
      ['plugin:tray|set_menu', { id: 'main', menu: newArgs.menu }],
      ['plugin:tray|set_tooltip', { id: 'main', tooltip: 'Quorvane — 1 agent(s) waiting for you' }],
    ]);
    tray.dispose();
  });

  it('menu clicks of its own icon open the window or quit', () => {
    let handler: (payload: unknown) => void = () => undefined;
    const ran: string[] = [];
    const tray = createTray(
      { open: () => ran.push('open'), quit: () => ran.push('quit') },
      { call: async () => null, listen: (_event, h) => ((handler = h as typeof handler), () => undefined) },
    );
    handler({ id: 'main', itemId: 'open' });
    handler({ id: 'other', itemId: 'quit' });
    handler({ id: 'main', itemId: 'quit' });
    expect(ran).toEqual(['open', 'quit']);
    tray.dispose();
  });

  it('a host without a tray leaves the page working', async () => {
    const call = vi.fn(async () => {
      throw 'Command plugin:tray|new not found';
    });
    const tray = createTray({ open: () => undefined, quit: () => undefined }, { call, listen: () => () => undefined });
    await expect(tray.show({ openText: 'o', quitText: 'q', tooltip: 't' })).resolves.not.toThrow();
    await expect(tray.remove()).resolves.not.toThrow();
    tray.dispose();
  });
});
