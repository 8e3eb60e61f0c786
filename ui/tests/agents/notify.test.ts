import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Settings } from '../../src/model';
import { inQuietHours } from '../../src/agents';
import { createNotifications } from '../../src/agents/notify';
import { createSoundPlayer, type Playable } from '../../src/agents/sound';
import { DEFAULT_SETTINGS } from './harness';

const at = (hh: number, mm: number) => new Date(2026, 0, 15, hh, mm);

describe('inQuietHours', () => {
  it.each([
    ['22:00', '08:00', at(23, 30), true],
    ['22:00', '08:00', at(7, 59), true],
    ['22:00', '08:00', at(0, 0), true],
    ['22:00', '08:00', at(22, 0), true],
    ['22:00', '08:00', at(8, 0), false],
    ['22:00', '08:00', at(21, 59), false],
    ['09:00', '17:30', at(12, 0), true],
    ['09:00', '17:30', at(17, 30), false],
    ['09:00', '09:00', at(9, 0), false],
    ['9', 'x:30', at(8, 59), false],
    // A part that is not a number counts as 0: "x:30" is 00:30, "9" is 09:00.
    ['9', 'x:30', at(0, 15), true],
    ['9', 'x:30', at(0, 30), false],
  ])('%s–%s at %s: %s', (start, end, now, quiet) => {
    expect(inQuietHours(true, start, end, now)).toBe(quiet);
  });

  it('is never quiet when off or with an empty time', () => {
    expect(inQuietHours(false, '00:00', '23:59', at(12, 0))).toBe(false);
    expect(inQuietHours(true, '', '23:59', at(12, 0))).toBe(false);
  });
});

describe('notifyAgent', () => {
  let settings: Settings;
  const shown: [string, string][] = [];
  const sounds: string[] = [];
  const calls: [string, Record<string, unknown>][] = [];
  let permitted = true;
  const make = () =>
    createNotifications({
      invoke: async (cmd: string, args: Record<string, unknown>) => {
        calls.push([cmd, args]);
        if (cmd === 'plugin:notification|is_permission_granted') return permitted;
        if (cmd === 'plugin:notification|request_permission') return 'denied';
        if (cmd === 'plugin:notification|notify') shown.push([args.title as string, args.body as string]);
        return null;
      },
      settings: () => settings,
      locale: () => 'en',
      now: () => Date.now(),
      playNotifySound: (name) => sounds.push(name),
    });

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(at(12, 0));
    settings = { ...DEFAULT_SETTINGS };
    shown.length = 0;
    sounds.length = 0;
    calls.length = 0;
    permitted = true;
  });
  afterEach(() => vi.useRealTimers());

  it('two alerts within a second: one now, the second a second later as itself', async () => {
    const n = make();
    n.notifyAgent('Waiting for input', 'a', 'wait-1');
    n.notifyAgent('Waiting for input', 'b', 'wait-2');
    await vi.advanceTimersByTimeAsync(0);
    expect(shown).toEqual([['Waiting for input', 'a']]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(shown).toEqual([
      ['Waiting for input', 'a'],
      ['Waiting for input', 'b'],
    ]);
  });

  it('three within a second: one, then a digest of the other two', async () => {
    const n = make();
    n.notifyAgent('Waiting for input', 'a', 'wait-1');
    vi.advanceTimersByTime(200);
    n.notifyAgent('Task complete', 'b', 'done-2');
    n.notifyAgent('Stalled (2min+ silent)', '', 'stall-3');
    await vi.advanceTimersByTimeAsync(800);
    expect(shown).toEqual([
      ['Waiting for input', 'a'],
      ['2 agent alerts', 'Task complete — b\nStalled (2min+ silent)'],
    ]);
    expect(sounds).toEqual(['ding', 'ding']);
  });

  it('the same key notifies at most once per 10 s', async () => {
    const n = make();
    for (let i = 0; i < 5; i++) {
      n.notifyAgent('Waiting for input', 'a', 'wait-1');
      await vi.advanceTimersByTimeAsync(2000);
    }
    expect(shown).toHaveLength(1);
    n.notifyAgent('Waiting for input', 'a', 'wait-1');
    await vi.advanceTimersByTimeAsync(0);
    expect(shown).toHaveLength(2);
  });

  it('quiet hours show and play nothing, and a digest due in them is dropped', async () => {
    settings = { ...settings, quietHours: true };
    vi.setSystemTime(at(23, 30));
    const n = make();
    n.notifyAgent('Waiting for input', 'a', 'wait-1');
    await vi.advanceTimersByTimeAsync(2000);
    expect(shown).toEqual([]);
    expect(sounds).toEqual([]);
    vi.setSystemTime(at(7, 59));
    n.notifyAgent('Waiting for input', 'a', 'wait-2');
    vi.setSystemTime(at(8, 0));
    n.notifyAgent('Waiting for input', 'b', 'wait-3');
    await vi.advanceTimersByTimeAsync(0);
    expect(shown).toEqual([['Waiting for input', 'b']]);
  });

  it('the sound plays even where notifications are refused, and the permission is asked once', async () => {
    permitted = false;
    const n = make();
    n.notifyAgent('Waiting for input', 'a', 'wait-1');
    await vi.advanceTimersByTimeAsync(1000);
    n.notifyAgent('Waiting for input', 'b', 'wait-2');
    await vi.advanceTimersByTimeAsync(0);
    expect(sounds).toEqual(['ding', 'ding']);
    expect(shown).toEqual([]);
    expect(calls.filter(([c]) => c === 'plugin:notification|request_permission')).toHaveLength(1);
  });

  it('webhook texts within 15 s go out as one post, two lines, to the last address', async () => {
    settings = { ...settings, webhookFormat: 'text' };
    const n = make();
    n.queueWebhook('http://a.example/x', '[Quorvane] web — Task complete');
    vi.advanceTimersByTime(10_000);
    n.queueWebhook('http://b.example/y', '[Quorvane] api — Waiting for input');
    await vi.advanceTimersByTimeAsync(5000);
    const posts = calls.filter(([c]) => c === 'send_webhook').map(([, a]) => a);
    expect(posts).toEqual([
      { url: 'http://b.example/y', text: '[Quorvane] web — Task complete\n[Quorvane] api — Waiting for input', format: 'text' },
    ]);
    n.queueWebhook('http://b.example/y', 'later');
    await vi.advanceTimersByTimeAsync(15_000);
    expect(calls.filter(([c]) => c === 'send_webhook')).toHaveLength(2);
  });
});

describe('playNotifySound', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function fakeAudio() {
    const made: { src: string; audio: Playable & { fire(e: string): void } }[] = [];
    const makeAudio = (src: string) => {
      const listeners: Record<string, () => void> = {};
      const audio = {
        volume: 1,
        play: () => Promise.resolve(),
        addEventListener: (type: string, fn: () => void) => {
          listeners[type] = fn;
        },
        fire: (e: string) => listeners[e]?.(),
      };
      made.push({ src, audio });
      return audio;
    };
    return { made, makeAudio };
  }

  it('one sound at a time: a second within 3 s is skipped; an ended sound frees the player', () => {
    const { made, makeAudio } = fakeAudio();
    const play = createSoundPlayer(makeAudio);
    play('ding', 150);
    play('pop', 50);
    expect(made.map((m) => m.src)).toEqual(['/assets/ding.wav']);
    expect(made[0].audio.volume).toBe(1);
    made[0].audio.fire('ended');
    play('pop', 50);
    expect(made.map((m) => [m.src, m.audio.volume])).toEqual([
      ['/assets/ding.wav', 1],
      ['/assets/pop.wav', 0.5],
    ]);
  });

  it('the guard lets go after 3 s, and a late end of the old sound does not free the new one', () => {
    const { made, makeAudio } = fakeAudio();
    const play = createSoundPlayer(makeAudio);
    play('bell', 60);
    vi.advanceTimersByTime(3000);
    play('blip', 60);
    made[0].audio.fire('ended');
    play('ding', 60);
    expect(made.map((m) => m.src)).toEqual(['/assets/bell.wav', '/assets/blip.wav']);
  });

  it('unknown names and the empty "off" value play nothing', () => {
    const { made, makeAudio } = fakeAudio();
    const play = createSoundPlayer(makeAudio);
    play('', 60);
    play('siren', 60);
    expect(made).toEqual([]);
  });
});
