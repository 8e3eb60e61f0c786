import type { Schedule } from './schedule';
import { nextRunTime } from './schedule';

const LOCALE_TAGS: Record<string, string> = { ko: 'ko-KR', ja: 'ja-JP', zh: 'zh-CN' };

/** The next run formatted for the page's language, or nothing when the schedule never runs. */
export function nextRunText(schedule: Schedule, now: Date, locale: string): string | null {
  const next = nextRunTime(schedule, now);
  if (next === null) return null;
  return new Date(next).toLocaleString(LOCALE_TAGS[locale] ?? 'en-US', {
    month: 'short',
    day: 'numeric',
    weekday: 'short',
    hour: '2-digit',
    minute: '2-digit',
  });
}
