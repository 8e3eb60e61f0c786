// What a pane's view and its menu do for the pane: toasts, copies, pastes, its record, its log.
import type { RefObject } from 'react';
import { translate, type MessageKey } from '../i18n';
import type { Pane } from '../model';
import { confirmDialog } from '../overlays';
import { useStore } from '../store';
import { writeClipboardText } from './clipboard';
import type { TerminalServices } from './deps';
import type { PaneLive } from './paneLive';
import { shellFlavour } from './paste';
import { pasteIntoPane, type PasteContext, type PasteTarget } from './pasteActions';

export type ToastVariant = 'success' | 'info' | 'warn';

export interface PaneActions {
  toast(key: MessageKey, ms: number, variant: ToastVariant): void;
  setPane(patch: Partial<Pane>): void;
  pasteTarget(): PasteTarget;
  pasteContext(): PasteContext;
  copy(text: string, ms?: number): void;
  paste(): void;
  toggleLog(): Promise<void>;
  split(dir: 'row' | 'col'): void;
}

export interface PaneActionsInput {
  tabId: string;
  paneId: string;
  paneRef: RefObject<Pane>;
  liveRef: RefObject<PaneLive | null>;
  services: TerminalServices;
  showNotice(text: string, ms?: number): void;
}

const store = () => useStore.getState();

export function paneActions({ tabId, paneId, paneRef, liveRef, services, showNotice }: PaneActionsInput): PaneActions {
  const toast = (key: MessageKey, ms: number, variant: ToastVariant) => store().showToast(translate(store().locale, key), ms, variant);
  const pasteTarget = (): PasteTarget => {
    const p = paneRef.current;
    return {
      sessionId: liveRef.current?.sessionId,
      readOnly: Boolean(p.readOnly),
      kind: p.kind,
      serverId: p.serverId,
      shell: shellFlavour(p.kind, store().settings?.defaultShell),
      bracketedPaste: () => liveRef.current?.term.modes.bracketedPasteMode ?? false,
    };
  };
  const pasteContext = (): PasteContext => ({
    invoke: services.invoke,
    host: services.host,
    settings: store().settings,
    notice: showNotice,
    confirm: (n) => confirmDialog(translate(store().locale, 'term.pasteMultiline', { n })),
    t: (key, values) => translate(store().locale, key, values),
  });
  return {
    toast,
    setPane: (patch) => store().setPane(tabId, paneId, patch),
    pasteTarget,
    pasteContext,
    copy: (text, ms = 1800) => {
      if (text === '') return;
      void writeClipboardText(services.host, text);
      toast('term.copied', ms, 'success');
    },
    paste: () => void pasteIntoPane(pasteContext(), pasteTarget()),
    toggleLog: async () => {
      const sessionId = liveRef.current?.sessionId;
      if (!sessionId) return;
      try {
        const path = await services.invoke('session_log_toggle', { sessionId, title: paneRef.current.title || 'session' });
        store().setSessionLogging(sessionId, path !== null);
        if (path !== null) toast('menu.logStarted', 5000, 'success');
        else toast('menu.logStopped', 3000, 'info');
      } catch (e) {
        store().showToast(e instanceof Error ? e.message : String(e), 5000, 'warn');
      }
    },
    split: (dir) => {
      store().setActivePane(tabId, paneId);
      store().splitActive(dir);
    },
  };
}
