// One pass of the scheduler over the snippets: which to run now, and the new last-run map.
import type { Snippet } from '../model';
import { lastDueTime, scheduleOf, type Schedule } from './schedule';

/** Snippet id → the due time (ms) of the last run started, skipped as missed, or armed. */
export type RunMap = Record<string, number>;

export interface TickResult {
  runs: Snippet[];
  map: RunMap;
  changed: boolean;
}

const DEFAULT_GRACE_MIN = 60;
const MINUTE_MS = 60_000;

function graceMs(s: Schedule): number {
  const grace = typeof s.graceMin === 'number' && s.graceMin > 0 ? s.graceMin : DEFAULT_GRACE_MIN;
  return Math.max(1, grace) * MINUTE_MS;
}

export function schedulerTick(snippets: Snippet[], stored: RunMap, now: Date): TickResult {
  const map: RunMap = { ...stored };
  const live = new Set<string>();
  const runs: Snippet[] = [];
  let changed = false;
  for (const snippet of snippets) {
    const schedule = scheduleOf(snippet.schedule);
    if (!snippet.id || !schedule?.enabled || !schedule.host) continue;
    live.add(snippet.id);
    const due = lastDueTime(schedule, now);
    if (due === null) continue;
    const last = map[snippet.id];
    // A schedule seen for the first time waits for its next due time instead of running at once.
    if (typeof last !== 'number') {
      map[snippet.id] = due;
      changed = true;
      continue;
    }
    if (due <= last) continue;
    map[snippet.id] = due;
    changed = true;
    if (now.getTime() - due <= graceMs(schedule)) runs.push(snippet);
  }
  for (const id of Object.keys(map)) {
    if (live.has(id)) continue;
    delete map[id];
    changed = true;
  }
  return { runs, map, changed };
}

/** The stored map; anything unreadable counts as empty. */
export function parseRunMap(text: string | null): RunMap {
  if (text === null) return {};
  try {
    const value: unknown = JSON.parse(text);
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return {};
    const map: RunMap = {};
    for (const [id, at] of Object.entries(value)) if (typeof at === 'number' && Number.isFinite(at)) map[id] = at;
    return map;
  } catch {
    return {};
  }
}
