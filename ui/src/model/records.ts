// Records of the stored document as the back end sends them with `load_config`.

export interface Forward {
  localPort: number;
  remoteHost: string;
  remotePort: number;
}

export interface EnvVar {
  key: string;
  value: string;
}

export type AuthKind = 'key' | 'password' | 'agent';

export interface Server {
  id: string;
  kind: 'ssh' | 'local';
  name: string;
  folder?: string | null;
  path?: string;
  coordAllowed?: boolean;
  daemonPersist?: unknown;
  host: string;
  port: number;
  user: string;
  auth: AuthKind;
  keyRef?: string;
  jump?: string | null;
  term?: string;
  startup?: string;
  cwd?: string;
  applyQuorPreset?: boolean;
  forwards?: Forward[];
  color?: string | null;
  tags?: string[];
  env?: EnvVar[];
}

export interface Snippet {
  id: string;
  name: string;
  body: string;
  sendEnter?: boolean;
  host?: string;
  cwd?: string;
  kind?: 'term' | 'agent' | 'codex' | 'gemini';
  coordOnly?: boolean;
  schedule?: unknown;
}

export interface Project {
  path: string;
  coord?: boolean;
  budgetUsd?: number;
  daemon?: boolean;
}

export interface Settings {
  theme: string;
  font: string;
  fontSize: number;
  scrollback: number;
  cursorStyle: string;
  cursorBlink: boolean;
  copyOnSelect: boolean;
  lineHeight: number;
  letterSpacing: number;
  linkClick: string;
  termPadBottom: number;
  rightClick: string;
  defaultShell: string;
  restoreSessions: boolean;
  startupMode: string;
  pinnedServers: string[];
  keybinds: Record<string, string>;
  autoReconnect: boolean;
  visualBell: boolean;
  showQuickBar: boolean;
  quickBarDismiss?: string;
  tabGrouping: string;
  sshShellIntegration: boolean;
  quietHours: boolean;
  quietStart: string;
  quietEnd: string;
  agentDetect: boolean;
  coordEnabled: boolean;
  helperRowAllTabs: boolean;
  budgetUsd: number;
  snippetSeed?: number;
  coordApprove: boolean;
  notifyEnabled: boolean;
  notifyAgentsOnly: boolean;
  pasteUpload: boolean;
  webhookUrl: string;
  webhookFormat: string;
  persistScrollback: boolean;
  notifySound: string;
  notifySoundVolume: number;
  customTitlebar: boolean;
  webhookDelayMin: number;
  webhookRepeatMin: number;
  remoteUsage: boolean;
  quickApprove: boolean;
  confirmQuit: boolean;
  closeToTray: boolean;
  useDaemon: boolean;
  pasteWarnMultiline: boolean;
  wordSeparator: string;
  fontWeight: number;
  fontWeightBold: number;
  minContrast: number;
  scrollSensitivity: number;
  bellSound: boolean;
  dropAnyFile: boolean;
  dropUploadMaxMb?: number;
  automations: boolean;
  globalHotkey: string;
  ligatures: boolean;
}

export interface Config {
  version: number;
  settings: Settings;
  folders: { name: string }[];
  servers: Server[];
  snippets?: Snippet[];
  projects?: Project[];
}

/** One element of the `daemon_sessions` answer. */
export interface DaemonSessionSummary {
  id: string;
  ageSecs: number;
  attached: boolean;
  cwd?: string;
}
