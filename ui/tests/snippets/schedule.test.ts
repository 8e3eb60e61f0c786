// Local time matters here: the cases run in a zone with daylight saving.
process.env.TZ = 'Europe/Berlin';

import { describe, expect, it } from 'vitest';
import { lastDueTime, nextRunTime, parseClock, type Schedule } from '../../src/snippets/schedule';

// Local wall-clock times in Berlin.
const at = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s);
const t = (y: number, mo: number, d: number, h = 0, mi = 0) => at(y, mo, d, h, mi).getTime();

describe('parseClock', () => {
  it.each([
    ['7:05', 425],
    ['09:00', 540],
    ['23:59', 1439],
    ['0:00', 0],
    ['24:00', null],
    ['12:60', null],
    ['07:5', null],
    ['7.05', null],
    ['', null],
    [' 7:05', null],
  ])('%j → %j', (text, want) => {
    expect(parseClock(text)).toBe(want);
  });
});

describe('lastDueTime and nextRunTime', () => {
  const daily: Schedule = { freq: 'daily', time: '09:00' };
  const weekly: Schedule = { freq: 'weekly', time: '14:00', days: [1, 5] };
  it.each([
    { name: 'daily before its time: yesterday', s: daily, now: at(2026, 6, 10, 8, 0), last: t(2026, 6, 9, 9), next: t(2026, 6, 10, 9) },
    { name: 'daily at its time exactly', s: daily, now: at(2026, 6, 10, 9, 0), last: t(2026, 6, 10, 9), next: t(2026, 6, 11, 9) },
    // 29 March 2026: clocks go from 02:00 to 03:00, the day has 23 hours
    { name: 'daily across spring change', s: daily, now: at(2026, 3, 28, 10, 0), last: t(2026, 3, 28, 9), next: t(2026, 3, 29, 9) },
    // 25 October 2026: clocks go back, the day has 25 hours
    { name: 'daily across autumn change', s: daily, now: at(2026, 10, 24, 10, 0), last: t(2026, 10, 24, 9), next: t(2026, 10, 25, 9) },
    { name: 'daily found on the changed day', s: daily, now: at(2026, 3, 29, 8, 0), last: t(2026, 3, 28, 9), next: t(2026, 3, 29, 9) },
    {
      name: 'hourly minute 0 at 13:59:50',
      s: { freq: 'hourly', minute: 0 },
      now: at(2026, 6, 10, 13, 59, 50),
      last: t(2026, 6, 10, 13),
      next: t(2026, 6, 10, 14),
    },
    { name: 'hourly without a minute uses 0', s: { freq: 'hourly' }, now: at(2026, 6, 10, 13, 30), last: t(2026, 6, 10, 13), next: t(2026, 6, 10, 14) },
    { name: 'hourly minute out of range', s: { freq: 'hourly', minute: 60 }, now: at(2026, 6, 10, 13), last: null, next: null },
    // 10 June 2026 is a Wednesday
    { name: 'weekly Mon+Fri seen on Wednesday', s: weekly, now: at(2026, 6, 10, 12), last: t(2026, 6, 8, 14), next: t(2026, 6, 12, 14) },
    { name: 'weekly on its day before its time', s: weekly, now: at(2026, 6, 12, 13), last: t(2026, 6, 8, 14), next: t(2026, 6, 12, 14) },
    { name: 'weekly, a week back over the change', s: { ...weekly, days: [0] }, now: at(2026, 3, 29, 13), last: t(2026, 3, 22, 14), next: t(2026, 3, 29, 14) },
    { name: 'weekly without usable days', s: { ...weekly, days: [7, -1, 1.5] }, now: at(2026, 6, 10, 12), last: null, next: null },
    { name: 'time that does not parse', s: { freq: 'daily', time: '24:00' }, now: at(2026, 6, 10, 12), last: null, next: null },
  ])('$name', ({ s, now, last, next }) => {
    expect(lastDueTime(s, now)).toBe(last);
    expect(nextRunTime(s, now)).toBe(next);
  });
});
