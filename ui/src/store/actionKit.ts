import type { LayoutNode, Pane, Tab } from '../model';
import { paneList } from '../layout';
import type { AppState } from './actions';
import type { Invoke, StoreDeps } from './deps';

const SAVE_ERROR_TOAST_MS = 6000;

export type Set = (partial: Partial<AppState> | ((s: AppState) => Partial<AppState>)) => void;
export type Get = () => AppState;

/** What every domain's actions share: the store's set and get, the back end, and a few helpers. */
export interface ActionKit {
  set: Set;
  get: Get;
  deps: StoreDeps;
  invoke: Invoke;
  ignore(): void;
  logged(label: string): (e: unknown) => void;
  errorText(e: unknown): string;
  /** A save that did not happen must not look as if it had: the user's change is only on screen. */
  saveFailed(label: string): (e: unknown) => void;
  disconnectPane(pane: Pane): void;
  disconnectLayout(node: LayoutNode): void;
  mapTab(tabId: string, fn: (t: Tab) => Tab): void;
}

export function actionKit(set: Set, get: Get, deps: StoreDeps): ActionKit {
  const { invoke } = deps;
  const ignore = (): void => undefined;
  const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));
  const disconnectPane = (pane: Pane): void => {
    if (!pane.sessionId) return;
    invoke('ssh_disconnect', { sessionId: pane.sessionId }).catch(ignore);
    invoke('coord_forget', { sessionId: pane.sessionId }).catch(ignore);
    deps.forgetPromptSubmit(pane.sessionId);
  };
  return {
    set,
    get,
    deps,
    invoke,
    ignore,
    logged: (label) => (e) => console.error(label, e),
    errorText,
    saveFailed: (label) => (e) => {
      console.error(label, e);
      get().showToast(errorText(e), SAVE_ERROR_TOAST_MS, 'warn');
    },
    disconnectPane,
    disconnectLayout: (node) => paneList(node).forEach(disconnectPane),
    mapTab: (tabId, fn) => set((s) => ({ tabs: s.tabs.map((t) => (t.id === tabId ? fn(t) : t)) })),
  };
}
