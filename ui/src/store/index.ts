export { connectStore, createAppStore, useStore, type AppStore } from './store';
export type { Actions, AppState, LocalTabOptions, SshTabOptions } from './actions';
export type { Invoke, StoreDeps } from './deps';
export type { ActivityRecord, StoreFields, ToastVariant, Workspace } from './state';
export { reorder } from './reorder';
export { newSshEntry } from './profiles';
export { RIGHT_PANEL_MAX, RIGHT_PANEL_MIN, SIDEBAR_MAX, SIDEBAR_MIN } from './prefs';
