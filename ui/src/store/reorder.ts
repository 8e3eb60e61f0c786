/**
 * Moves an item before the target, or after it; the same list comes back when nothing
 * moves, so subscribers see no change.
 */
export function reorder<T>(list: T[], id: string, targetId: string, after: boolean, idOf: (item: T) => string): T[] {
  if (id === targetId) return list;
  const from = list.findIndex((x) => idOf(x) === id);
  if (from < 0 || !list.some((x) => idOf(x) === targetId)) return list;
  const rest = list.filter((_, i) => i !== from);
  const at = rest.findIndex((x) => idOf(x) === targetId);
  const next = [...rest.slice(0, after ? at + 1 : at), list[from], ...rest.slice(after ? at + 1 : at)];
  return next.every((x, i) => x === list[i]) ? list : next;
}
