// Sessions the daemon still holds that no pane has taken back.
import type { DaemonSessionSummary } from '../model';
import { folderLabel, paneList } from '../layout';
import type { ActionKit } from './actionKit';

export interface DaemonActions {
  findOrphanSessions(): Promise<void>;
  adoptDaemonSession(id: string, cwd?: string): void;
  closeDaemonSession(id: string): void;
  dismissOrphans(): void;
}

export function createDaemonActions({ set, get, invoke, ignore }: ActionKit): DaemonActions {
  return {
    async findOrphanSessions() {
      const list = (await invoke('daemon_sessions', {}).catch(() => [])) as DaemonSessionSummary[];
      if (!Array.isArray(list) || list.length === 0) return;
      const held = new Set(
        get()
          .tabs.flatMap((t) => paneList(t.layout))
          .map((p) => p.daemonSessionId)
          .filter((x): x is string => typeof x === 'string'),
      );
      const orphans = list.filter((s) => !held.has(s.id) && s.attached === false);
      if (orphans.length > 0) set({ orphanSessions: orphans });
    },
    adoptDaemonSession(id, cwd) {
      set((s) => ({ orphanSessions: s.orphanSessions.filter((o) => o.id !== id) }));
      const title = cwd ? folderLabel(cwd) : 'Local';
      const tabId = get().openLocalTab(title || 'Local', cwd ? { cwd } : {});
      const tab = get().tabs.find((t) => t.id === tabId);
      if (tab) get().setPane(tabId, tab.activePaneId, { daemonSessionId: id });
    },
    closeDaemonSession(id) {
      set((s) => ({ orphanSessions: s.orphanSessions.filter((o) => o.id !== id) }));
      invoke('daemon_close', { sessionId: id }).catch(ignore);
    },
    dismissOrphans: () => set({ orphanSessions: [] }),
  };
}
