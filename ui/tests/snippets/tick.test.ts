process.env.TZ = 'Europe/Berlin';

import { describe, expect, it } from 'vitest';
import type { Snippet } from '../../src/model';
import { parseRunMap, schedulerTick } from '../../src/snippets/tick';

const at = (d: number, h: number, mi = 0) => new Date(2026, 5, d, h, mi);
const nine = (d: number) => at(d, 9).getTime();

const daily = (id: string, extra: Record<string, unknown> = {}): Snippet => ({
  id,
  name: id,
  body: 'echo hi',
  schedule: { enabled: true, host: 'local', freq: 'daily', time: '09:00', graceMin: 60, ...extra },
});

describe('schedulerTick', () => {
  it.each([
    { name: 'first sight arms without running', stored: {} as Record<string, number>, now: at(10, 10), runs: [], map: { a: nine(10) } },
    { name: 'due within grace after a restart runs', stored: { a: nine(9) }, now: at(10, 9, 20), runs: ['a'], map: { a: nine(10) } },
    { name: 'missed beyond grace is skipped', stored: { a: nine(9) }, now: at(10, 10, 30), runs: [], map: { a: nine(10) } },
    { name: 'already run for this due time', stored: { a: nine(10) }, now: at(10, 9, 30), runs: [], map: { a: nine(10) } },
  ])('$name', ({ stored, now, runs, map }) => {
    const r = schedulerTick([daily('a')], stored, now);
    expect(r.runs.map((s) => s.id)).toEqual(runs);
    expect(r.map).toEqual(map);
  });

  it('a zero grace counts as 60 minutes', () => {
    const r = schedulerTick([daily('a', { graceMin: 0 })], { a: nine(9) }, at(10, 9, 59));
    expect(r.runs.map((s) => s.id)).toEqual(['a']);
  });

  it('forgets deleted, disabled and targetless schedules, and reports no change when idle', () => {
    const stored = { a: nine(10), gone: 1, off: 2, nohost: 3 };
    const snippets = [daily('a'), daily('off', { enabled: false }), daily('nohost', { host: '' })];
    const r = schedulerTick(snippets, stored, at(10, 9, 30));
    expect(r.map).toEqual({ a: nine(10) });
    expect(r.changed).toBe(true);
    expect(schedulerTick(snippets, r.map, at(10, 9, 30)).changed).toBe(false);
  });

  it('keeps the entry of a schedule that can never run', () => {
    const r = schedulerTick([daily('a', { time: '25:00' })], { a: 5 }, at(10, 9));
    expect(r).toEqual({ runs: [], map: { a: 5 }, changed: false });
  });

  it('runs several due snippets in saved order', () => {
    const r = schedulerTick([daily('b'), daily('a')], { a: nine(9), b: nine(9) }, at(10, 9, 1));
    expect(r.runs.map((s) => s.id)).toEqual(['b', 'a']);
  });

  it.each([null, '', 'not json', '[1,2]', '"x"', 'null'])('unreadable stored map %j counts as empty', (text) => {
    expect(parseRunMap(text)).toEqual({});
  });
});
