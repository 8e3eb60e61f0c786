import { readStored, writeStored } from '../storage';

const KEY = 'quorvane.collapsedFolders';

/** The names of the collapsed groups; none when the stored list is missing or unreadable. */
export function readCollapsed(): Set<string> {
  const raw = readStored(KEY);
  if (raw === null) return new Set();
  try {
    const v: unknown = JSON.parse(raw);
    return Array.isArray(v) ? new Set(v.filter((x): x is string => typeof x === 'string')) : new Set();
  } catch {
    return new Set();
  }
}

export function writeCollapsed(names: Set<string>): void {
  writeStored(KEY, JSON.stringify([...names]));
}
