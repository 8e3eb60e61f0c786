// The records the back end's commands take whole, under the names its command table gives them.
export type { Project, Server, Settings, Snippet } from '../model';

// Built by sessions/params.ts in the order the back end reads them.
export type ConnectParams = Record<string, unknown>;
export type LocalParams = Record<string, unknown>;

export interface ServerMeta {
  name: string;
  kind: string;
  cwd: string;
}
