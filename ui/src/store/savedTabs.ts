import type { AgentSessionRef, LayoutNode, PaneKind, SplitDir, Tab } from '../model';
import { readJsonList, writeStored } from './prefs';
import type { Workspace } from './state';

export const TABS_KEY = 'quorvane.tabs';
export const WORKSPACES_KEY = 'quorvane.workspaces';

export type SavedNode =
  | {
      type: 'pane';
      id: string;
      kind: PaneKind;
      serverId?: string;
      cwd?: string;
      startup?: string;
      agent?: AgentSessionRef;
      daemonSessionId?: string;
    }
  | { type: 'split'; dir: SplitDir; ratio: number; a: SavedNode; b: SavedNode };

export interface SavedTab {
  title: string;
  coordLeadPaneId?: string;
  linkLeadPaneId?: string;
  titleManual?: true;
  layout?: SavedNode;
  /** The older flat form, read but never written. */
  kind?: string;
  serverId?: string;
  cwd?: string;
}

/** Only what a restart can use: no connection state, secrets, ad-hoc entries or pane titles. */
export function serializeLayout(node: LayoutNode): SavedNode {
  if (node.type === 'split') {
    return { type: 'split', dir: node.dir, ratio: node.ratio, a: serializeLayout(node.a), b: serializeLayout(node.b) };
  }
  const p = node.pane;
  return {
    type: 'pane',
    id: p.id,
    kind: p.kind,
    serverId: p.serverId,
    cwd: p.cwd ?? p.launchCwd,
    startup: p.launchStartup,
    agent: p.agentSession ?? p.resumeOffer,
    daemonSessionId: p.daemonSessionId,
  };
}

export function savedTab(tab: Tab): SavedTab {
  return {
    title: tab.title,
    coordLeadPaneId: tab.coord?.leadPaneId,
    linkLeadPaneId: tab.link?.leadPaneId,
    titleManual: tab.titleManual ? true : undefined,
    layout: serializeLayout(tab.layout),
  };
}

export function readSavedTabs(): SavedTab[] {
  return readJsonList(TABS_KEY).filter((t): t is SavedTab => typeof t === 'object' && t !== null);
}

export function readWorkspaces(): Workspace[] {
  return readJsonList(WORKSPACES_KEY) as Workspace[];
}

export function writeWorkspaces(list: Workspace[]): void {
  writeStored(WORKSPACES_KEY, JSON.stringify(list));
}

/**
 * The saved form of the open tabs, written under "quorvane.tabs" at most once per burst of
 * changes and never again while its text is unchanged.
 */
export interface TabsPersistence {
  /** True while a restore opens tabs, so its many publishes cost no saves. */
  restoring: boolean;
  saveTabs(tabs: Tab[]): void;
  scheduleTabsSave(): void;
  /** Saves at once when a save is pending (page hide, unload). */
  flushPending(): void;
}

export const TABS_SAVE_DELAY_MS = 800;

export function tabsPersistence(currentTabs: () => Tab[]): TabsPersistence {
  let lastWritten: string | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const p: TabsPersistence = {
    restoring: false,
    saveTabs(tabs) {
      const text = JSON.stringify(tabs.map(savedTab));
      if (text === lastWritten) return;
      lastWritten = text;
      writeStored(TABS_KEY, text);
    },
    scheduleTabsSave() {
      if (timer !== undefined) return;
      timer = setTimeout(() => {
        timer = undefined;
        p.saveTabs(currentTabs());
      }, TABS_SAVE_DELAY_MS);
    },
    flushPending() {
      if (timer === undefined) return;
      clearTimeout(timer);
      timer = undefined;
      p.saveTabs(currentTabs());
    },
  };
  return p;
}
