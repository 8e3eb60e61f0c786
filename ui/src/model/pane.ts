import type { Server } from './records';

export type PaneKind = 'ssh' | 'local';
export type PaneStatus = 'connecting' | 'connected' | 'error' | 'closed';
export type AgentState = 'idle' | 'working' | 'waiting' | 'stalled' | 'done';

export interface AgentSessionRef {
  sessionId: string;
  cwd: string;
  at: number;
}

export interface Pane {
  id: string;
  kind: PaneKind;
  title: string;
  status: PaneStatus;
  serverId?: string;
  host?: string;
  user?: string;
  adhoc?: Server;
  /** Memory only: typed for this pane and never saved. */
  password?: string;
  pinKey?: string;
  launchCwd?: string;
  launchStartup?: string;
  sessionId?: string;
  cols?: number;
  rows?: number;
  error?: string;
  cwd?: string;
  daemonSessionId?: string;
  agentState?: AgentState;
  agentStateAt?: number;
  sawAgent?: boolean;
  sawTui?: boolean;
  agentProc?: string;
  agentSession?: AgentSessionRef;
  agentLastLine?: string;
  resumeOffer?: AgentSessionRef;
  startupOffer?: { cwd: string; cmd: string };
  autoResume?: true;
  tmuxMissing?: true;
  readOnly?: boolean;
  queuedPrompt?: string;
  coordAllow?: boolean;
  coordActive?: boolean;
  muteNotify?: boolean;
}

export type SplitDir = 'row' | 'col';

export type LayoutNode =
  | { type: 'pane'; pane: Pane }
  | { type: 'split'; id: string; dir: SplitDir; ratio: number; a: LayoutNode; b: LayoutNode };

export interface Tab {
  id: string;
  title: string;
  titleManual?: boolean;
  layout: LayoutNode;
  activePaneId: string;
  coord?: { leadPaneId: string; leadSessionId?: string };
  link?: { leadPaneId: string };
}
