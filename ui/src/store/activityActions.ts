// The coordination activity log.
import type { ActionKit } from './actionKit';
import { ACTIVITY_LIMIT } from './prefs';
import type { ActivityRecord } from './state';

export interface ActivityActions {
  noteActivity(record: ActivityRecord): void;
  clearActivity(): void;
}

export function createActivityActions({ set }: ActionKit): ActivityActions {
  return {
    noteActivity(record) {
      set((s) => {
        const log = [...s.coordLog, record];
        return { coordLog: log.length > ACTIVITY_LIMIT ? log.slice(log.length - ACTIVITY_LIMIT) : log };
      });
    },
    clearActivity: () => set({ coordLog: [] }),
  };
}
