// The page's own look and panels: theme, language, sidebar and right panel, dialogs, toasts.
import type { Server } from '../model';
import { loadAllMessages, LOCALES, messageTable, saveLocale, translate } from '../i18n';
import { applyTheme, saveTheme, themeById } from '../themes';
import type { ActionKit } from './actionKit';
import { clampWidth, RIGHT_PANEL_MAX, RIGHT_PANEL_MIN, SIDEBAR_MAX, SIDEBAR_MIN, writeStored } from './prefs';
import { newSshEntry } from './profiles';
import { leadSnippetIn } from './seed';
import type { ToastVariant } from './state';

const WIDTH_SAVE_DELAY_MS = 300;
const SECRET_STORE_TOAST_MS = 12000;
/** How the back end begins the reason when no credential store answers (a bus or service missing). */
const UNREACHABLE_STORE = "Couldn't access platform secure storage";

export interface UiActions {
  setTheme(id: string): void;
  setLocale(locale: string): void;
  toggleSidebar(): void;
  setSidebarMode(mode: 'full' | 'rail'): void;
  setSidebarWidth(px: number): void;
  setRightPanelWidth(px: number): void;
  toggleAutoHide(value?: boolean): void;
  togglePalette(open?: boolean): void;
  toggleWorktreeModal(open?: boolean): void;
  toggleSessions(open?: boolean): void;
  toggleChangelog(open?: boolean): void;
  toggleBroadcast(on?: boolean): void;
  toggleSettings(open?: boolean, section?: string): void;
  toggleOnboard(open?: boolean): void;
  openWorktreeCleanup(target: { tabId: string; paneId: string } | null): void;
  setJustUpdated(version: string | null): void;
  setCopyMode(paneId: string | null): void;
  setBroadcastScope(scope: 'all' | 'tab'): void;
  hideQuickBarForNow(): void;
  openEditor(server?: Server | null, options?: { copySecretFrom?: string }): void;
  closeEditor(): void;
  openPasswordPrompt(server: Server): void;
  closePasswordPrompt(): void;
  closeResumeCard(): void;
  requestWarmAll(): void;
  showToast(text: string, durationMs?: number, variant?: ToastVariant): void;
  /** A secret could not be stored: a credential store this computer cannot reach is told of once a run. */
  secretNotSaved(error: unknown): void;
}

const flip = (value: boolean | undefined, current: boolean): boolean => (value === undefined ? !current : value);

export function createUiActions({ set, get, invoke, logged, errorText }: ActionKit): UiActions {
  let sidebarTimer: ReturnType<typeof setTimeout> | undefined;
  let rightPanelTimer: ReturnType<typeof setTimeout> | undefined;
  let toastTimer: ReturnType<typeof setTimeout> | undefined;

  return {
    setTheme(id) {
      applyTheme(themeById(id));
      saveTheme(id);
      set({ themeId: id });
    },
    setLocale(locale) {
      saveLocale(locale);
      const apply = () => {
        set({ locale });
        const list = leadSnippetIn(get().snippets, locale);
        if (list === null) return;
        set({ snippets: list });
        void invoke('save_snippets', { snippets: list }).catch(logged('setLocale'));
      };
      // The language shows once its table is there, and the lead snippet is told in every language.
      if (LOCALES.every((l) => messageTable(l.id))) apply();
      else void loadAllMessages().then(apply, logged('setLocale'));
    },
    toggleSidebar() {
      const mode = get().sidebarMode === 'full' ? 'rail' : 'full';
      writeStored('quorvane.sidebarMode', mode);
      set({ sidebarMode: mode });
    },
    setSidebarMode(mode) {
      writeStored('quorvane.sidebarMode', mode);
      set({ sidebarMode: mode });
    },
    setSidebarWidth(px) {
      const w = clampWidth(px, SIDEBAR_MIN, SIDEBAR_MAX);
      set({ sidebarWidth: w });
      clearTimeout(sidebarTimer);
      sidebarTimer = setTimeout(() => writeStored('quorvane.sidebarWidth', String(get().sidebarWidth)), WIDTH_SAVE_DELAY_MS);
    },
    setRightPanelWidth(px) {
      const w = clampWidth(px, RIGHT_PANEL_MIN, RIGHT_PANEL_MAX);
      set({ rightPanelWidth: w });
      clearTimeout(rightPanelTimer);
      rightPanelTimer = setTimeout(
        () => writeStored('quorvane.rightPanelWidth', String(get().rightPanelWidth)),
        WIDTH_SAVE_DELAY_MS,
      );
    },
    toggleAutoHide(value) {
      const on = flip(value, get().autoHide);
      writeStored('quorvane.autoHide', on ? '1' : '0');
      set({ autoHide: on });
    },
    togglePalette: (open) => set((s) => ({ paletteOpen: flip(open, s.paletteOpen) })),
    toggleWorktreeModal: (open) => set((s) => ({ worktreeModal: flip(open, s.worktreeModal) })),
    toggleSessions: (open) => set((s) => ({ sessionsOpen: flip(open, s.sessionsOpen) })),
    toggleChangelog: (open) => set((s) => ({ changelogOpen: flip(open, s.changelogOpen) })),
    toggleBroadcast: (on) => set((s) => ({ broadcast: flip(on, s.broadcast) })),
    toggleSettings: (open, section) =>
      set((s) => ({ settingsOpen: flip(open, s.settingsOpen), ...(section !== undefined ? { settingsSection: section } : {}) })),
    toggleOnboard(open) {
      const next = flip(open, get().onboardOpen);
      if (!next) writeStored('quorvane.onboarded', '1');
      set({ onboardOpen: next });
    },
    openWorktreeCleanup: (target) => set({ worktreeCleanup: target }),
    setJustUpdated: (version) => set({ justUpdatedTo: version }),
    setCopyMode: (paneId) => set({ copyModePane: paneId }),
    setBroadcastScope: (scope) => set({ broadcastScope: scope }),
    hideQuickBarForNow: () => set({ quickBarHidden: true }),
    openEditor: (server, options) =>
      set({ editing: server ?? newSshEntry(), secretCopySrc: options?.copySecretFrom ?? null }),
    closeEditor: () => set({ editing: null, secretCopySrc: null }),
    openPasswordPrompt: (server) => set({ passwordPrompt: server }),
    closePasswordPrompt: () => set({ passwordPrompt: null }),
    closeResumeCard: () => set({ resumeCard: false }),
    requestWarmAll: () => set((s) => ({ warmAllNonce: s.warmAllNonce + 1 })),
    showToast(text, durationMs = 4000, variant = 'plain') {
      set({ toastMsg: text, toastVariant: variant });
      clearTimeout(toastTimer);
      toastTimer = undefined;
      if (durationMs > 0) toastTimer = setTimeout(() => set({ toastMsg: null }), durationMs);
    },

    secretNotSaved(error) {
      const text = errorText(error);
      if (!text.includes(UNREACHABLE_STORE) || get().secretStoreUnreachableSaid) return;
      set({ secretStoreUnreachableSaid: true });
      const reason = text.slice(text.indexOf(UNREACHABLE_STORE));
      get().showToast(translate(get().locale, 'server.secretsUnsaved', { reason }), SECRET_STORE_TOAST_MS, 'warn');
    },
  };
}
