// The pane ids of the tabs saved by the previous page, read once before any tab is restored:
// only a pane restored under one of these ids may take that id's snapshot.

const SAVED_TABS_KEY = 'quorvane.tabs';

function collectPaneIds(node: unknown, into: Set<string>): void {
  if (Array.isArray(node)) {
    for (const item of node) collectPaneIds(item, into);
    return;
  }
  if (node === null || typeof node !== 'object') return;
  const record = node as Record<string, unknown>;
  if (record.type === 'pane' && typeof record.id === 'string') into.add(record.id);
  for (const value of Object.values(record)) if (typeof value === 'object') collectPaneIds(value, into);
}

export function savedPaneIds(storage: Pick<Storage, 'getItem'> | undefined): Set<string> {
  const ids = new Set<string>();
  try {
    const text = storage?.getItem(SAVED_TABS_KEY);
    if (text) collectPaneIds(JSON.parse(text), ids);
  } catch {
    // unreadable storage or text: no pane counts as restored
  }
  return ids;
}
