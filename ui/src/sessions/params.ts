import type { Pane, Server, Settings } from '../model';

const DEFAULT_TERM = 'xterm-256color';

export interface ViewSize {
  cols: number;
  rows: number;
}

type Params = Record<string, unknown>;

/** The parameters of `ssh_connect`, keys in the order the back end reads them. */
export function buildConnectParams(
  server: Server,
  pane: Pane,
  size: ViewSize,
  password: string | undefined,
  settings: Settings | null,
): Params {
  const params: Params = { host: server.host, port: server.port, user: server.user, auth: server.auth, serverId: server.id };
  if (password) params.password = password;
  if (server.keyRef) params.keyPath = server.keyRef;
  params.term = server.term || DEFAULT_TERM;
  params.cols = size.cols;
  params.rows = size.rows;
  params.startup = pane.launchStartup ?? (server.startup ? server.startup : null);
  params.cwd = pane.launchCwd ?? (server.cwd ? server.cwd : null);
  params.applyQuorPreset = server.applyQuorPreset === true;
  params.shellIntegration = settings?.sshShellIntegration === true;
  if (server.jump) params.jumpServerId = server.jump;
  params.forwards = server.forwards ?? [];
  params.env = server.env ?? [];
  return params;
}

/** The parameters of `local_connect`. */
export function buildLocalParams(pane: Pane, size: ViewSize, settings: Settings | null, servers: Server[]): Params {
  const entry = pane.serverId ? servers.find((s) => s.id === pane.serverId && s.kind === 'local') : undefined;
  return {
    cols: size.cols,
    rows: size.rows,
    startup: pane.launchStartup ?? null,
    shell: settings?.defaultShell ? settings.defaultShell : null,
    cwd: pane.launchCwd ?? null,
    env: entry?.env ?? [],
  };
}
