// How many agents wait, work or are done across every tab, as the status bar's chip shows them.
import { paneList } from '../layout';
import type { Tab } from '../model';

export interface AgentCounts {
  /** Waiting and stalled panes together: both want the user. */
  wait: number;
  work: number;
  done: number;
}

/** Null when agent detection is off or no connected pane carries a busy state. */
export function agentCounts(tabs: Tab[], agentDetect: boolean | undefined): AgentCounts | null {
  if (agentDetect === false) return null;
  const counts: AgentCounts = { wait: 0, work: 0, done: 0 };
  for (const tab of tabs) {
    for (const pane of paneList(tab.layout)) {
      if (pane.status !== 'connected') continue;
      if (pane.agentState === 'waiting' || pane.agentState === 'stalled') counts.wait += 1;
      else if (pane.agentState === 'working') counts.work += 1;
      else if (pane.agentState === 'done') counts.done += 1;
    }
  }
  return counts.wait + counts.work + counts.done > 0 ? counts : null;
}
