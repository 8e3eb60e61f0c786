import { create } from 'zustand';
import type { Server } from '../model';

export interface PasswordCardState {
  server: Server;
  jump: boolean;
  retry: boolean;
}

/** What the pane's pills and cards show; kept per pane id, never stored. */
export interface PaneSessionUi {
  retryAttempt: number | null;
  passwordCard: PasswordCardState | null;
}

interface SessionUiStore {
  panes: Record<string, PaneSessionUi>;
  patch(paneId: string, patch: Partial<PaneSessionUi>): void;
  forget(paneId: string): void;
}

export const EMPTY_UI: PaneSessionUi = { retryAttempt: null, passwordCard: null };

export const useSessionUi = create<SessionUiStore>()((set) => ({
  panes: {},
  patch: (paneId, patch) => set((s) => ({ panes: { ...s.panes, [paneId]: { ...(s.panes[paneId] ?? EMPTY_UI), ...patch } } })),
  forget: (paneId) =>
    set((s) => {
      if (!(paneId in s.panes)) return {};
      const panes = { ...s.panes };
      delete panes[paneId];
      return { panes };
    }),
}));
