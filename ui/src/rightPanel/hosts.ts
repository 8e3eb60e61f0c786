// The hosts the sessions and files views can work on, and where the active pane is.
import { paneList } from '../layout';
import type { Server, Tab } from '../model';
import { activePaneOf } from '../tabs';

export const LOCAL_HOST = 'local';

export interface PanelHost {
  key: string;
  /** Null for this computer, whose label is a message. */
  server: Server | null;
  label: string;
}

/** This computer, then every saved server with a connected SSH pane, in the saved order. */
export function panelHosts(servers: Server[], tabs: Tab[], localLabel: string): PanelHost[] {
  const connected = new Set<string>();
  for (const tab of tabs) {
    for (const pane of paneList(tab.layout)) {
      if (pane.kind === 'ssh' && pane.status === 'connected' && pane.serverId) connected.add(pane.serverId);
    }
  }
  const hosts: PanelHost[] = [{ key: LOCAL_HOST, server: null, label: localLabel }];
  for (const s of servers) {
    if (s.kind !== 'local' && connected.has(s.id)) hosts.push({ key: s.id, server: s, label: s.name || s.host });
  }
  return hosts;
}

export interface PanePlace {
  hostKey: string;
  folder: string | null;
  sessionId: string | null;
}

/** The active pane's host key and folder (current, else the one it was opened in). */
export function activePlace(tabs: Tab[], activeTabId: string | null): PanePlace | null {
  const tab = tabs.find((t) => t.id === activeTabId);
  if (!tab) return null;
  const pane = activePaneOf(tab);
  const hostKey = pane.kind === 'local' ? LOCAL_HOST : (pane.serverId ?? '');
  const sessionId = pane.status === 'connected' ? (pane.sessionId ?? null) : null;
  return { hostKey, folder: pane.cwd || pane.launchCwd || null, sessionId };
}

/** The active pane's folder when it is on the chosen host, else null. */
export function folderOnHost(place: PanePlace | null, hostKey: string): string | null {
  return place !== null && place.hostKey === hostKey ? place.folder : null;
}
