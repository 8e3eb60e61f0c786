// The page's calls to the back end. `command` takes a name of the back end's command table
// (commandTable.ts, written from it) with exactly that command's arguments, and resolves with its
// result type; `plugin` takes the shell's own plugin calls. Both return the call's promise
// unchanged: it rejects with the error text. The untyped channel stays inside bridge/.
import { invoke, type Json } from './transport';
import type { CommandTable } from './commandTable';
import type { Project, Server, Settings, Snippet } from './records';

export type { Json };
export type { CommandTable };

export type CommandName = keyof CommandTable;
export type CommandArgs<N extends CommandName> = CommandTable[N]['args'];
export type CommandResult<N extends CommandName> = CommandTable[N]['result'];

// A command without arguments may be called without an argument object.
type ArgList<N extends CommandName> = CommandArgs<N> extends Record<string, never> ? [args?: CommandArgs<N>] : [args: CommandArgs<N>];

export function command<N extends CommandName>(name: N, ...args: ArgList<N>): Promise<CommandResult<N>> {
  return invoke(name, (args[0] ?? {}) as Json) as Promise<CommandResult<N>>;
}

// The window, dialog, clipboard, opener, notification, tray and app calls the shell answers itself.
export type PluginName = `plugin:${string}|${string}`;
export type PluginArgs = { [key: string]: Json | undefined };

export function plugin(name: PluginName, args: PluginArgs = {}): Promise<Json> {
  return invoke(name, args);
}

export type CallName = CommandName | PluginName;
export type CallArgs<N extends CallName> = N extends CommandName ? CommandArgs<N> : PluginArgs;

// What a module is handed in place of `command` and `plugin`, so that tests can answer its calls:
// names and arguments are checked as `command`'s are; the answer is whatever a fake gives.
export type Invoke = <N extends CallName>(name: N, args: CallArgs<N>) => Promise<unknown>;

export const call: Invoke = (name, args) => invoke(name, args as Json);

// The agent-state record of a pane, sent as the argument object itself.
export type CoordUpdateRecord = CommandArgs<'coord_update'>;

export const backend = {
  loadConfig: () => command('load_config', {}),
  saveServer: (server: Server) => command('save_server', { server }),
  deleteServer: (id: string) => command('delete_server', { id }),
  saveServerOrder: (ids: string[]) => command('save_server_order', { ids }),
  saveFolders: (folders: string[]) => command('save_folders', { folders }),
  importSshConfig: () => command('import_ssh_config', {}),
  configPath: () => command('config_path', {}),
  fetchChangelog: () => command('fetch_changelog', {}),
  saveSettings: (settings: Settings) => command('save_settings', { settings }),
  worktreeProbe: (path: string, serverId?: string | null) => command('worktree_probe', { path, serverId: serverId ?? null }),
  saveProjects: (projects: Project[]) => command('save_projects', { projects }),
  saveSnippets: (snippets: Snippet[]) => command('save_snippets', { snippets }),
  usageReport: (projects: string[]) => command('usage_report', { projects }),
  usageRemote: (serverId: string, projects?: string[] | null) => command('usage_remote', { serverId, projects: projects ?? [] }),
  planUsage: () => command('plan_usage', {}),
  agentPlans: () => command('agent_plans', {}),
  generateSshKey: (name: string, comment: string, passphrase: string) => command('generate_ssh_key', { name, comment, passphrase }),
  deployPublicKey: (serverId: string, keyPath: string) => command('deploy_public_key', { serverId, keyPath }),
  claudeSessionsLocal: () => command('claude_sessions_local', {}),
  claudeSessionsRemote: (serverId: string) => command('claude_sessions_remote', { serverId }),
  sessionLogLocal: (path: string) => command('session_log_local', { path }),
  sessionLogRemote: (serverId: string, path: string) => command('session_log_remote', { serverId, path }),
  listLocalDir: (path: string) => command('list_local_dir', { path }),
  localHomeDir: () => command('local_home_dir', {}),
  sendWebhook: (url: string, text: string, format?: string | null) => command('send_webhook', { url, text, format: format ?? null }),
  saveTextFile: (path: string, contents: string) => command('save_text_file', { path, contents }),
  setGlobalHotkey: (accel?: string | null) => command('set_global_hotkey', { accel: accel ? accel : null }),
  sessionLogToggle: (sessionId: string, title: string) => command('session_log_toggle', { sessionId, title }),
  sessionLogActive: (sessionId: string) => command('session_log_active', { sessionId }),
  openLogsDir: () => command('open_logs_dir', {}),
  coordUpdate: (record: CoordUpdateRecord) => command('coord_update', record),
  coordReset: () => command('coord_reset', {}),
  coordForget: (sessionId: string) => command('coord_forget', { sessionId }),
  coordSetServers: (servers: CommandArgs<'coord_set_servers'>['servers']) => command('coord_set_servers', { servers }),
  coordSpawned: (reqId: string, sessionId: string) => command('coord_spawned', { reqId, sessionId }),
  coordSetEnabled: (enabled: boolean) => command('coord_set_enabled', { enabled }),
  coordSetApprove: (required: boolean) => command('coord_set_approve', { required }),
  coordApproved: (reqId: string, decision: string) => command('coord_approved', { reqId, decision }),
  coordBridgeKey: (sessionId: string, id: string) => command('coord_bridge_key', { sessionId, id }),
  coordDispatch: (sessionId: string, id: string, body: string, mac: string) => command('coord_dispatch', { sessionId, id, body, mac }),
  coordReplyFile: (serverId: string, id: string, ok: boolean, text: string) => command('coord_reply_file', { serverId, id, ok, text }),
  coordIsEnabled: () => command('coord_is_enabled', {}),
  localReattach: (sessionId: string, since?: number | null) => command('local_reattach', { sessionId, since: since ?? null }),
  daemonSessions: () => command('daemon_sessions', {}),
  daemonClose: (sessionId: string) => command('daemon_close', { sessionId }),
  scrollbackPosition: (id: string, session: string) => command('scrollback_position', { id, session }),
  scrollbackSession: (id: string, owner: string) => command('scrollback_session', { id, owner }),
  installRemoteBridge: (serverId: string, script: string) => command('install_remote_bridge', { serverId, script }),
  sessionIsDaemon: (sessionId: string) => command('session_is_daemon', { sessionId }),
  scrollbackSave: (id: string, b64: string, session?: string | null, pos?: number | null, owner?: string | null) =>
    command('scrollback_save', { id, b64, session: session ?? null, pos: session ? (pos ?? null) : null, owner: owner ?? null }),
  scrollbackLoad: (id: string) => command('scrollback_load', { id }),
  scrollbackDelete: (id: string) => command('scrollback_delete', { id }),
  scrollbackGc: (keep: string[]) => command('scrollback_gc', { keep }),
  setSecret: (serverId: string, secret: string) => command('set_secret', { serverId, secret }),
  copySecret: (fromId: string, toId: string) => command('copy_secret', { fromId, toId }),
  hasSecret: (serverId: string) => command('has_secret', { serverId }),
  forgetHostKey: (host: string, port: number) => command('forget_host_key', { host, port }),
  trustHostKey: (host: string, port: number, detail: string) => command('trust_host_key', { host, port, detail }),
  takeInitialCwd: () => command('take_initial_cwd', {}),
  setContextMenu: (enabled: boolean) => command('set_context_menu', { enabled }),
  contextMenuInstalled: () => command('context_menu_installed', {}),
  uploadClipboardImage: (serverId?: string | null) => command('upload_clipboard_image', { serverId: serverId ?? null }),
  uploadImageBytes: (b64: string, ext: string, serverId?: string | null) => command('upload_image_bytes', { serverId: serverId ?? null, b64, ext }),
  uploadLocalImage: (path: string, serverId?: string | null) => command('upload_local_image', { serverId: serverId ?? null, path }),
  clearPasteImages: (serverId?: string | null) => command('clear_paste_images', { serverId: serverId ?? null }),
  openConfig: (reveal: boolean) => command('open_config', { reveal }),
  exportBundle: (path: string, password: string, includeKeys: boolean) => command('export_bundle', { path, password, includeKeys }),
  importBundle: (path: string, password: string) => command('import_bundle', { path, password }),
  sshConnect: (params: CommandArgs<'ssh_connect'>['params']) => command('ssh_connect', { params }),
  localConnect: (params: CommandArgs<'local_connect'>['params']) => command('local_connect', { params }),
  sshSend: (sessionId: string, b64: string) => command('ssh_send', { sessionId, b64 }),
  sshAck: (sessionId: string, bytes: number) => command('ssh_ack', { sessionId, bytes }),
  sshResize: (sessionId: string, cols: number, rows: number) => command('ssh_resize', { sessionId, cols, rows }),
  sshDisconnect: (sessionId: string) => command('ssh_disconnect', { sessionId }),
  sftpConnect: (serverId: string) => command('sftp_connect', { serverId }),
  sftpList: (id: string, path: string) => command('sftp_list', { id, path }),
  sftpDownload: (id: string, remote: string, local: string) => command('sftp_download', { id, remote, local }),
  sftpUpload: (id: string, local: string, remote: string) => command('sftp_upload', { id, local, remote }),
  sftpMkdir: (id: string, path: string) => command('sftp_mkdir', { id, path }),
  sftpRemove: (id: string, path: string, isDir: boolean) => command('sftp_remove', { id, path, isDir }),
  sftpDisconnect: (id: string) => command('sftp_disconnect', { id }),
  sftpSetCancel: (id: string, cancel: boolean) => command('sftp_set_cancel', { id, cancel }),
  sftpEditOpen: (id: string, path: string) => command('sftp_edit_open', { id, path }),
  localList: (path: string) => command('local_list', { path }),
  localHome: () => command('local_home', {}),
  localDrives: () => command('local_drives', {}),
  localMkdir: (path: string) => command('local_mkdir', { path }),
  localSpecialDirs: () => command('local_special_dirs', {}),
  localTrash: (path: string) => command('local_trash', { path }),
  localRename: (from: string, to: string) => command('local_rename', { from, to }),
  localReveal: (path: string) => command('local_reveal', { path }),
  sftpRename: (id: string, from: string, to: string) => command('sftp_rename', { id, from, to }),
  openSftpWindow: (serverId: string) => command('open_sftp_window', { serverId }),
  setTaskbarBadge: (count: number) => command('set_taskbar_badge', { count }),
  paneAgents: (sessionIds: string[]) => command('pane_agents', { sessionIds }),
};
