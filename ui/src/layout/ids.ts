// Page-wide counters: each id is unique for the life of the page.
let tabCounter = 0;
let paneCounter = 0;
let splitCounter = 0;

export function newTabId(): string {
  tabCounter += 1;
  return `tab-${tabCounter}`;
}

export function newPaneId(): string {
  paneCounter += 1;
  return `pane-${paneCounter}`;
}

export function newSplitId(): string {
  splitCounter += 1;
  return `split-${splitCounter}`;
}

/** A restored pane keeps its saved id; later panes must never reuse it. */
export function notePaneId(id: string): void {
  const m = /^pane-(\d+)$/.exec(id);
  if (!m) return;
  const n = Number(m[1]);
  if (Number.isSafeInteger(n) && n > paneCounter) paneCounter = n;
}
