import type { DaemonSessionSummary, Project, Server, Settings, Snippet, Tab } from '../model';
import { loadLocale } from '../i18n';
import { loadTheme } from '../themes';
import { onboardingPending, readJsonList, readStored, storedSidebarMode, storedWidth } from './prefs';

export type ToastVariant = 'plain' | 'success' | 'warn' | 'info';

/** A saved set of tabs; its fields belong to tab persistence. */
export interface Workspace {
  id: string;
  name: string;
  [field: string]: unknown;
}

/** The payload of one "coord-activity" event. */
export type ActivityRecord = Record<string, unknown>;

export interface StoreFields {
  settings: Settings | null;
  servers: Server[];
  folders: string[];
  snippets: Snippet[];
  projects: Project[];
  tabs: Tab[];
  activeTabId: string | null;
  zoomedPaneId: string | null;
  copyModePane: string | null;
  resumeCard: boolean;
  editing: Server | null;
  secretCopySrc: string | null;
  passwordPrompt: Server | null;
  /** Whether the user was told this run that the credential store cannot be reached. */
  secretStoreUnreachableSaid: boolean;
  /** The login shell's name, as the back end reports it; null until it has. */
  loginShell: string | null;
  themeId: string;
  locale: string;
  sidebarMode: 'full' | 'rail';
  sidebarWidth: number;
  rightPanelWidth: number;
  autoHide: boolean;
  paletteOpen: boolean;
  quickBarHidden: boolean;
  worktreeModal: boolean;
  worktreeCleanup: { tabId: string; paneId: string } | null;
  settingsOpen: boolean;
  settingsSection: string | null;
  settingsSnippetAdd: boolean;
  sessionsOpen: boolean;
  changelogOpen: boolean;
  justUpdatedTo: string | null;
  onboardOpen: boolean;
  broadcast: boolean;
  broadcastScope: 'all' | 'tab';
  loggingSessions: string[];
  coordLog: ActivityRecord[];
  warmAllNonce: number;
  toastMsg: string | null;
  toastVariant: ToastVariant;
  workspaces: Workspace[];
  orphanSessions: DaemonSessionSummary[];
  /** Why servers.toml could not be read at start-up; shown until dismissed. */
  configError: string | null;
}


/** Initial values, read from local storage when the store is made. */
export function initialFields(): StoreFields {
  return {
    settings: null,
    servers: [],
    folders: [],
    snippets: [],
    projects: [],
    tabs: [],
    activeTabId: null,
    zoomedPaneId: null,
    copyModePane: null,
    resumeCard: false,
    editing: null,
    secretCopySrc: null,
    passwordPrompt: null,
    secretStoreUnreachableSaid: false,
    loginShell: null,
    themeId: loadTheme(),
    locale: loadLocale(),
    sidebarMode: storedSidebarMode(),
    sidebarWidth: storedWidth('quorvane.sidebarWidth', 252),
    rightPanelWidth: storedWidth('quorvane.rightPanelWidth', 300),
    autoHide: readStored('quorvane.autoHide') === '1',
    paletteOpen: false,
    quickBarHidden: false,
    worktreeModal: false,
    worktreeCleanup: null,
    settingsOpen: false,
    settingsSection: null,
    settingsSnippetAdd: false,
    sessionsOpen: false,
    changelogOpen: false,
    justUpdatedTo: null,
    onboardOpen: onboardingPending(),
    broadcast: false,
    broadcastScope: 'all',
    loggingSessions: [],
    coordLog: [],
    warmAllNonce: 0,
    toastMsg: null,
    toastVariant: 'plain',
    workspaces: readJsonList('quorvane.workspaces') as Workspace[],
    orphanSessions: [],
    configError: null,
  };
}
