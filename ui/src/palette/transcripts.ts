// The "?" search over the text of every open pane.
import { paneList } from '../layout';
import type { Tab } from '../model';

export interface TranscriptHit {
  tabId: string;
  paneId: string;
  tabName: string;
  paneName: string;
  line: string;
}

export interface TranscriptResult {
  hits: TranscriptHit[];
  looked: number;
  panes: number;
}

const HITS_PER_PANE = 50;
const HITS_IN_ALL = 500;
const LINE_CHARS = 300;

export function searchTranscripts(tabs: Tab[], text: string, transcriptOf: (paneId: string) => string | null): TranscriptResult {
  const needle = text.toLowerCase();
  const hits: TranscriptHit[] = [];
  let looked = 0;
  let panes = 0;
  for (const tab of tabs) {
    for (const pane of paneList(tab.layout)) {
      panes++;
      if (hits.length >= HITS_IN_ALL) continue;
      const transcript = transcriptOf(pane.id);
      if (transcript === null) continue;
      looked++;
      let inPane = 0;
      for (const line of transcript.split('\n')) {
        if (inPane >= HITS_PER_PANE || hits.length >= HITS_IN_ALL) break;
        if (!line.toLowerCase().includes(needle)) continue;
        inPane++;
        hits.push({
          tabId: tab.id,
          paneId: pane.id,
          tabName: tab.title || tab.id.slice(0, 6),
          paneName: pane.title || pane.kind,
          line: line.trim().slice(0, LINE_CHARS),
        });
      }
    }
  }
  return { hits, looked, panes };
}
