import { create, type StoreApi, type UseBoundStore } from 'zustand';
import { createActions, type AppState } from './actions';
import type { Invoke, StoreDeps } from './deps';
import { tabsPersistence } from './savedTabs';
import { initialFields } from './state';

export type AppStore = UseBoundStore<StoreApi<AppState>>;

export function createAppStore(deps: StoreDeps): AppStore {
  let store: AppStore | null = null;
  const persistence = tabsPersistence(() => store?.getState().tabs ?? []);
  store = create<AppState>()((set, get) => ({ ...initialFields(), ...createActions(set, get, deps, persistence) }));
  store.subscribe((s, prev) => {
    if (s.tabs !== prev.tabs && !persistence.restoring) persistence.scheduleTabsSave();
  });
  // A change less than a save delay old still reaches storage when the page goes away.
  if (typeof window !== 'undefined') {
    window.addEventListener('pagehide', () => persistence.flushPending());
    window.addEventListener('beforeunload', () => persistence.flushPending());
  }
  return store;
}

// The page's one store is made when the script loads, before the bridge exists; the
// bridge hands over its command caller and prompt bookkeeping once it is up.
let backendInvoke: Invoke = (cmd) => Promise.reject(new Error(`back end not connected: ${cmd}`));
let forgetPrompt: (sessionId: string) => void = () => undefined;

export function connectStore(invoke: Invoke, forgetPromptSubmit: (sessionId: string) => void): void {
  backendInvoke = invoke;
  forgetPrompt = forgetPromptSubmit;
}

export const useStore: AppStore = createAppStore({
  invoke: (cmd, args) => backendInvoke(cmd, args),
  forgetPromptSubmit: (id) => forgetPrompt(id),
  now: () => Date.now(),
});
