// Edits of the snippet editor's working list; each gives a new list.
import type { Snippet } from '../model';

export const emptySnippet = (): Snippet => ({ id: '', name: '', body: '', sendEnter: true });

export function replaceAt(list: Snippet[], i: number, patch: Partial<Snippet>): Snippet[] {
  return list.map((s, j) => (j === i ? { ...s, ...patch } : s));
}

/** Swaps an entry with its neighbour; past either end the list stays as it is. */
export function moveAt(list: Snippet[], i: number, by: -1 | 1): Snippet[] {
  const j = i + by;
  if (i < 0 || i >= list.length || j < 0 || j >= list.length) return list;
  const next = [...list];
  [next[i], next[j]] = [next[j], next[i]];
  return next;
}

/** A copy right after the entry, unsaved so the back end gives it an id of its own. */
export function duplicateAt(list: Snippet[], i: number): Snippet[] {
  const copy = structuredClone(list[i]);
  copy.id = '';
  return [...list.slice(0, i + 1), copy, ...list.slice(i + 1)];
}

export const removeAt = (list: Snippet[], i: number): Snippet[] => list.filter((_, j) => j !== i);

/** What Save sends: entries whose name and body are both blank are dropped. */
export function listToSave(list: Snippet[]): Snippet[] {
  return list.filter((s) => s.name.trim() !== '' || s.body.trim() !== '');
}
