// How well an entry's text fits what was typed in the palette.

export interface Scored {
  label: string;
  hint?: string;
}

const WORD_START = new Set([' ', '-', '_', '.', '/', '·']);

/** The score of a text for a query (both compared in lower case); −1 when it does not match. */
export function score(query: string, text: string): number {
  const q = query.toLowerCase();
  const s = text.toLowerCase();
  const at = s.indexOf(q);
  if (at >= 0) return 1000 - at;
  let p = 0;
  let total = 0;
  let run = 0;
  for (const c of q) {
    const u = s.indexOf(c, p);
    if (u < 0) return -1;
    run = u === p && p > 0 ? run + 1 : 1;
    total += run * 2;
    if (u === 0 || WORD_START.has(s[u - 1])) total += 3;
    p = u + 1;
  }
  return total;
}

/** The entries that match, best first and in build order among equals; all of them for no query. */
export function filterEntries<T extends Scored>(entries: T[], input: string): T[] {
  const q = input.trim().toLowerCase();
  if (!q) return entries;
  return entries
    .map((entry, i) => ({ entry, i, n: Math.max(score(q, entry.label), score(q, entry.hint ?? '') - 1) }))
    .filter((x) => x.n >= 0)
    .sort((a, b) => b.n - a.n || a.i - b.i)
    .map((x) => x.entry);
}
