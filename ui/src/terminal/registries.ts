// Page-wide lookups by pane id, filled while a pane's view exists.
import type { PaneScreen } from './bufferText';

interface PaneEntry {
  transcript(): string | null;
  screen(): PaneScreen;
  openSearch(query: string): void;
  lastOutput(): string;
}

const panes = new Map<string, PaneEntry>();

export function registerPane(paneId: string, entry: PaneEntry): () => void {
  panes.set(paneId, entry);
  return () => {
    if (panes.get(paneId) === entry) panes.delete(paneId);
  };
}

export function getPaneTranscript(paneId: string): string | null {
  return panes.get(paneId)?.transcript() ?? null;
}

export function getPaneScreen(paneId: string): PaneScreen | null {
  return panes.get(paneId)?.screen() ?? null;
}

export function openPaneSearch(paneId: string, query: string): void {
  panes.get(paneId)?.openSearch(query);
}

export function getPaneLastOutput(paneId: string): string | null {
  const text = panes.get(paneId)?.lastOutput() ?? '';
  return text.trim() === '' ? null : text;
}
