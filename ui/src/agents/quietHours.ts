function minutesOf(time: string): number {
  const [h, m] = time.split(':');
  const part = (s: string | undefined) => {
    const n = Number.parseInt(s ?? '', 10);
    return Number.isNaN(n) ? 0 : n;
  };
  return part(h) * 60 + part(m);
}

/** Whether `now` (local time) falls in the quiet window from `start` to `end`, which may wrap midnight. */
export function inQuietHours(enabled: boolean | undefined, start: string | undefined, end: string | undefined, now: Date): boolean {
  if (enabled !== true || !start || !end) return false;
  const from = minutesOf(start);
  const to = minutesOf(end);
  const at = now.getHours() * 60 + now.getMinutes();
  if (from === to) return false;
  if (from < to) return from <= at && at < to;
  return at >= from || at < to;
}
