export type {
  AuthKind,
  Config,
  DaemonSessionSummary,
  EnvVar,
  Forward,
  Project,
  Server,
  Settings,
  Snippet,
} from './records';
export type { AgentSessionRef, AgentState, LayoutNode, Pane, PaneKind, PaneStatus, SplitDir, Tab } from './pane';
