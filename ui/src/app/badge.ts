import { paneList } from '../layout';
import type { Settings, Tab } from '../model';

/** Panes whose agent waits for the user (or has stalled), as the taskbar badge counts them. */
export function badgeCount(tabs: Tab[], settings: Settings | null): number {
  const agentsOnly = settings?.notifyAgentsOnly !== false;
  return tabs
    .flatMap((t) => paneList(t.layout))
    .filter(
      (p) =>
        p.status === 'connected' &&
        (p.agentState === 'waiting' || p.agentState === 'stalled') &&
        (!agentsOnly || p.sawAgent === true),
    ).length;
}

export const PRODUCT_NAME = 'Quorvane';

export function windowTitle(activeTab: Tab | undefined): string {
  return activeTab ? `${activeTab.title} — ${PRODUCT_NAME}` : PRODUCT_NAME;
}
