// @vitest-environment jsdom
import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { keepMounted, useMountedTabs } from '../../src/app/mounting';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => vi.useRealTimers());

describe('which tabs stay mounted', () => {
  it.each([
    { mounted: ['a', 'b'], tabs: ['a', 'b'], active: 'b', next: ['a', 'b'] },
    { mounted: ['a', 'b'], tabs: ['b'], active: 'b', next: ['b'] },
    { mounted: ['a'], tabs: ['a', 'b', 'c'], active: 'c', next: ['a', 'c'] },
    { mounted: [], tabs: ['a'], active: null, next: [] },
  ])('$mounted with tabs $tabs and active $active', ({ mounted, tabs, active, next }) => {
    expect(keepMounted(mounted, tabs, active)).toEqual(next);
  });
});

describe('gradual mounting', () => {
  it('with ten tabs the active one mounts first, the rest one by one in tab order, without idle callbacks', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] });
    expect('requestIdleCallback' in window).toBe(false);
    const ids = Array.from({ length: 10 }, (_, i) => `t${i}`);
    const seen: string[][] = [];
    function Probe() {
      seen.push(useMountedTabs(ids, 't6', 0));
      return null;
    }
    const root = createRoot(document.createElement('div'));
    await act(async () => root.render(createElement(Probe)));
    expect(seen.at(-1)).toEqual([]);
    await act(async () => vi.advanceTimersByTime(40)); // two frames
    expect(seen.at(-1)).toEqual(['t6']);
    await act(async () => vi.advanceTimersByTime(90));
    expect(seen.at(-1)).toEqual(['t6', 't0']);
    for (let i = 0; i < 12; i++) await act(async () => vi.advanceTimersByTime(90));
    expect(seen.at(-1)).toEqual(['t6', 't0', 't1', 't2', 't3', 't4', 't5', 't7', 't8', 't9']);
    const distinct = [...new Set(seen.map((m) => m.length))];
    expect(distinct).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
    act(() => root.unmount());
  });

  it('a warm-all request mounts every tab at once', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] });
    const ids = ['a', 'b', 'c', 'd'];
    let current: string[] = [];
    let nonce = 0;
    function Probe() {
      current = useMountedTabs(ids, 'a', nonce);
      return null;
    }
    const root = createRoot(document.createElement('div'));
    await act(async () => root.render(createElement(Probe)));
    await act(async () => vi.advanceTimersByTime(40));
    expect(current).toEqual(['a']);
    nonce = 1;
    await act(async () => root.render(createElement(Probe)));
    expect(current).toEqual(['a', 'b', 'c', 'd']);
    act(() => root.unmount());
  });
});
