import { create, type StoreApi, type UseBoundStore } from 'zustand';
import { createActions, type AppState } from './actions';
import type { Invoke, StoreDeps } from './deps';
import { initialFields } from './state';

export type AppStore = UseBoundStore<StoreApi<AppState>>;

export function createAppStore(deps: StoreDeps): AppStore {
  return create<AppState>()((set, get) => ({ ...initialFields(), ...createActions(set, get, deps) }));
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
