// When a scheduled snippet is due: the clock text, the last due time and the next run.

export type ScheduleFreq = 'hourly' | 'daily' | 'weekly';

export interface Schedule {
  enabled?: boolean;
  host?: string;
  cwd?: string;
  freq?: ScheduleFreq | string;
  minute?: number;
  time?: string;
  days?: number[];
  graceMin?: number;
}

export const SCHEDULE_DEFAULTS = {
  enabled: false,
  freq: 'daily',
  time: '09:00',
  minute: 0,
  days: [1, 2, 3, 4, 5],
  host: '',
  graceMin: 180,
} as const satisfies Schedule;

const HOUR_MS = 3_600_000;

/** A stored schedule as a record, or nothing when the field holds no object. */
export function scheduleOf(value: unknown): Schedule | null {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Schedule) : null;
}

/** The defaults, overlaid with the stored schedule and then with the change. */
export function withScheduleChange(stored: unknown, change: Partial<Schedule>): Schedule {
  return { ...SCHEDULE_DEFAULTS, days: [...SCHEDULE_DEFAULTS.days], ...(scheduleOf(stored) ?? {}), ...change };
}

/** "7:05" → 425; nothing for texts that are no time of day. */
export function parseClock(text: unknown): number | null {
  if (typeof text !== 'string') return null;
  const m = /^(\d{1,2}):(\d{2})$/.exec(text);
  if (!m) return null;
  const h = Number(m[1]);
  const min = Number(m[2]);
  if (h > 23 || min > 59) return null;
  return h * 60 + min;
}

function atClock(day: Date, minutes: number): Date {
  const d = new Date(day);
  d.setHours(Math.floor(minutes / 60), minutes % 60, 0, 0);
  return d;
}

function addDays(day: Date, n: number, minutes: number): Date {
  const d = new Date(day);
  d.setDate(d.getDate() + n);
  return atClock(d, minutes);
}

function weekdays(s: Schedule): number[] {
  return (Array.isArray(s.days) ? s.days : []).filter((d) => Number.isInteger(d) && d >= 0 && d <= 6);
}

/** The latest due time at or before now, in local time; nothing for an unusable schedule. */
export function lastDueTime(s: Schedule, now: Date): number | null {
  if (s.freq === 'hourly') {
    const minute = Number.isInteger(s.minute) ? (s.minute as number) : 0;
    if (minute < 0 || minute > 59) return null;
    const d = new Date(now);
    d.setMinutes(minute, 0, 0);
    return d.getTime() > now.getTime() ? d.getTime() - HOUR_MS : d.getTime();
  }
  const minutes = parseClock(s.time);
  if (minutes === null) return null;
  if (s.freq === 'daily') {
    const today = atClock(now, minutes);
    return (today.getTime() > now.getTime() ? addDays(now, -1, minutes) : today).getTime();
  }
  const days = weekdays(s);
  if (days.length === 0) return null;
  let latest = -Infinity;
  for (const day of days) {
    let d = addDays(now, -((now.getDay() - day + 7) % 7), minutes);
    if (d.getTime() > now.getTime()) d = addDays(d, -7, minutes);
    latest = Math.max(latest, d.getTime());
  }
  return latest;
}

/** The next due time after now; nothing when the schedule never runs. */
export function nextRunTime(s: Schedule, now: Date): number | null {
  const last = lastDueTime(s, now);
  if (last === null) return null;
  if (s.freq === 'hourly') return last + HOUR_MS;
  const minutes = parseClock(s.time) ?? 0;
  // A calendar day, not 24 hours: across a daylight-saving change a day is 23 or 25 hours long.
  if (s.freq === 'daily') return addDays(new Date(last), 1, minutes).getTime();
  const days = weekdays(s);
  for (let i = 0; i <= 7; i++) {
    const d = addDays(now, i, minutes);
    if (days.includes(d.getDay()) && d.getTime() > now.getTime()) return d.getTime();
  }
  return null;
}
