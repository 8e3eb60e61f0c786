// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BLINK_REST_AFTER_MS, BLINK_REST_CLASS, BlinkRest, startBlinkRest } from '../../src/shared/blinkRest';

describe('blink rest', () => {
  let started = 0;
  beforeEach(() => {
    vi.useFakeTimers();
    started = Date.now();
  });
  afterEach(() => vi.useRealTimers());
  const elapsed = () => Date.now() - started;

  const clock = { now: () => Date.now(), later: (fn: () => void, ms: number) => void setTimeout(fn, ms) };

  it.each([
    { name: 'no input at all', inputs: [], restsAt: BLINK_REST_AFTER_MS },
    { name: 'an input postpones the rest', inputs: [6000], restsAt: 6000 + BLINK_REST_AFTER_MS },
    { name: 'the last of several inputs counts', inputs: [1000, 4000, 9500], restsAt: 9500 + BLINK_REST_AFTER_MS },
  ])('$name', ({ inputs, restsAt }) => {
    const rest = new BlinkRest(clock);
    for (const at of inputs) {
      vi.advanceTimersByTime(at - elapsed());
      rest.input();
    }
    vi.advanceTimersByTime(restsAt - 1 - elapsed());
    expect(rest.resting()).toBe(false);
    vi.advanceTimersByTime(1);
    expect(rest.resting()).toBe(true);
  });

  it('wakes at the next input, tells its listeners, and rests again after the delay', () => {
    const rest = new BlinkRest(clock);
    const heard: boolean[] = [];
    rest.subscribe(() => heard.push(rest.resting()));
    vi.advanceTimersByTime(BLINK_REST_AFTER_MS);
    rest.input();
    expect(rest.resting()).toBe(false);
    vi.advanceTimersByTime(BLINK_REST_AFTER_MS);
    expect(heard).toEqual([true, false, true]);
  });

  it('marks the document root while resting and clears it at a key press', () => {
    startBlinkRest(window);
    const root = document.documentElement;
    vi.advanceTimersByTime(BLINK_REST_AFTER_MS);
    expect(root.classList.contains(BLINK_REST_CLASS)).toBe(true);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
    expect(root.classList.contains(BLINK_REST_CLASS)).toBe(false);
  });
});
