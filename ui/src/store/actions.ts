// The store's actions, one file per domain, joined into one record.
import { actionKit, type Get, type Set } from './actionKit';
import { createActivityActions, type ActivityActions } from './activityActions';
import { createConfigActions, type ConfigActions } from './configActions';
import { createDaemonActions, type DaemonActions } from './daemonActions';
import type { StoreDeps } from './deps';
import { createPaneActions, type PaneActions } from './paneActions';
import type { TabsPersistence } from './savedTabs';
import { createServerActions, type ServerActions } from './serverActions';
import type { StoreFields } from './state';
import { createTabActions, type TabActions } from './tabActions';
import { createTabListActions, type TabListActions } from './tabListActions';
import { createUiActions, type UiActions } from './uiActions';

export type { LocalTabOptions, SshTabOptions } from './tabListActions';

export type Actions = UiActions & ConfigActions & ServerActions & TabListActions & PaneActions & DaemonActions & ActivityActions;

export type AppState = StoreFields & Actions & TabActions;

export function createActions(set: Set, get: Get, deps: StoreDeps, persistence: TabsPersistence): Actions & TabActions {
  const kit = actionKit(set, get, deps);
  const actions: Actions = {
    ...createUiActions(kit),
    ...createConfigActions(kit),
    ...createServerActions(kit),
    ...createTabListActions(kit),
    ...createPaneActions(kit),
    ...createDaemonActions(kit),
    ...createActivityActions(kit),
  };
  return { ...actions, ...createTabActions(set, get, { persistence, disconnectLayout: kit.disconnectLayout, now: deps.now }) };
}
