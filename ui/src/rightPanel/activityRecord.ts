// One coordination activity record as the page shows it.
import type { ActivityRecord } from '../store';

export interface ActivityEntry {
  at: number;
  op: string;
  fromName: string;
  target: string;
  text: string;
  ok: boolean;
  error: string;
}

const textOf = (r: ActivityRecord, key: string): string => (typeof r[key] === 'string' ? (r[key] as string) : '');

export function activityEntry(r: ActivityRecord): ActivityEntry {
  return {
    at: typeof r.at === 'number' ? r.at : 0,
    op: textOf(r, 'op'),
    fromName: textOf(r, 'fromName'),
    target: textOf(r, 'target'),
    text: textOf(r, 'text'),
    ok: r.ok !== false,
    error: textOf(r, 'error'),
  };
}
