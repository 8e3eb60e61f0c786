import type { Pane, Server } from '../model';
import { newPaneId } from './ids';

export function sshPane(server: Server): Pane {
  const pane: Pane = {
    id: newPaneId(),
    kind: 'ssh',
    serverId: server.id,
    host: server.host,
    user: server.user,
    title: server.name ? server.name : server.host,
    status: 'connecting',
  };
  if (server.cwd) pane.launchCwd = server.cwd;
  return pane;
}

export interface LocalPaneOptions {
  cwd?: string;
  startup?: string;
  serverId?: string;
  pinKey?: string;
}

export function localPane(title: string, options: LocalPaneOptions = {}): Pane {
  const pane: Pane = { id: newPaneId(), kind: 'local', title, status: 'connecting' };
  if (options.serverId !== undefined) pane.serverId = options.serverId;
  if (options.pinKey !== undefined) pane.pinKey = options.pinKey;
  if (options.cwd !== undefined) pane.launchCwd = options.cwd;
  if (options.startup !== undefined) pane.launchStartup = options.startup;
  return pane;
}

/** The last folder name of a path, for tab titles. */
export function folderLabel(path: string): string {
  const parts = path.replace(/[/\\]+$/, '').split(/[/\\]/);
  const last = parts[parts.length - 1];
  return last ? last : path.trim();
}
