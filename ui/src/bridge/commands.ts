// The page's table of back-end commands: one method per command, its positional arguments sent
// as one object under the command's own argument names. Each method returns the call's promise
// unchanged: it resolves with the command's JSON result and rejects with its error text.
import { invoke, type Json } from './transport';

export type { Json };

// The agent-state record of a pane, sent as the argument object itself.
export interface CoordUpdateRecord {
  sessionId: string;
  name: string;
  cwd: string;
  agentState: string;
  kind: string;
  tui: boolean;
  serverId?: string | null;
  allowOverride?: boolean | null;
  [key: string]: Json | undefined;
}

const call = (name: string, args: { [key: string]: Json | undefined }): Promise<Json> => invoke(name, args);

export const backend = {
  loadConfig: () => call('load_config', {}),
  saveServer: (server: Json) => call('save_server', { server }),
  deleteServer: (id: string) => call('delete_server', { id }),
  saveServerOrder: (ids: string[]) => call('save_server_order', { ids }),
  saveFolders: (folders: string[]) => call('save_folders', { folders }),
  importSshConfig: () => call('import_ssh_config', {}),
  configPath: () => call('config_path', {}),
  fetchChangelog: () => call('fetch_changelog', {}),
  saveSettings: (settings: Json) => call('save_settings', { settings }),
  worktreeProbe: (path: string, serverId?: string | null) => call('worktree_probe', { path, serverId: serverId ?? null }),
  saveProjects: (projects: Json[]) => call('save_projects', { projects }),
  saveSnippets: (snippets: Json[]) => call('save_snippets', { snippets }),
  usageReport: (projects: string[]) => call('usage_report', { projects }),
  usageRemote: (serverId: string, projects?: string[] | null) => call('usage_remote', { serverId, projects: projects ?? [] }),
  planUsage: () => call('plan_usage', {}),
  agentPlans: () => call('agent_plans', {}),
  generateSshKey: (name: string, comment: string, passphrase: string) => call('generate_ssh_key', { name, comment, passphrase }),
  deployPublicKey: (serverId: string, keyPath: string) => call('deploy_public_key', { serverId, keyPath }),
  claudeSessionsLocal: () => call('claude_sessions_local', {}),
  claudeSessionsRemote: (serverId: string) => call('claude_sessions_remote', { serverId }),
  sessionLogLocal: (path: string) => call('session_log_local', { path }),
  sessionLogRemote: (serverId: string, path: string) => call('session_log_remote', { serverId, path }),
  listLocalDir: (path: string) => call('list_local_dir', { path }),
  localHomeDir: () => call('local_home_dir', {}),
  sendWebhook: (url: string, text: string, format?: string | null) => call('send_webhook', { url, text, format: format ?? null }),
  saveTextFile: (path: string, contents: string) => call('save_text_file', { path, contents }),
  setGlobalHotkey: (accel?: string | null) => call('set_global_hotkey', { accel: accel ? accel : null }),
  sessionLogToggle: (sessionId: string, title: string) => call('session_log_toggle', { sessionId, title }),
  sessionLogActive: (sessionId: string) => call('session_log_active', { sessionId }),
  openLogsDir: () => call('open_logs_dir', {}),
  coordUpdate: (record: CoordUpdateRecord) => call('coord_update', record),
  coordReset: () => call('coord_reset', {}),
  coordForget: (sessionId: string) => call('coord_forget', { sessionId }),
  coordSetServers: (servers: Json[]) => call('coord_set_servers', { servers }),
  coordSpawned: (reqId: string, sessionId: string) => call('coord_spawned', { reqId, sessionId }),
  coordSetEnabled: (enabled: boolean) => call('coord_set_enabled', { enabled }),
  coordSetApprove: (required: boolean) => call('coord_set_approve', { required }),
  coordApproved: (reqId: string, decision: string) => call('coord_approved', { reqId, decision }),
  coordBridgeKey: (sessionId: string, id: string) => call('coord_bridge_key', { sessionId, id }),
  coordDispatch: (sessionId: string, id: string, body: string, mac: string) => call('coord_dispatch', { sessionId, id, body, mac }),
  coordReplyFile: (serverId: string, id: string, ok: boolean, text: string) => call('coord_reply_file', { serverId, id, ok, text }),
  coordIsEnabled: () => call('coord_is_enabled', {}),
  localReattach: (sessionId: string, since?: number | null) => call('local_reattach', { sessionId, since: since ?? null }),
  daemonSessions: () => call('daemon_sessions', {}),
  daemonClose: (sessionId: string) => call('daemon_close', { sessionId }),
  scrollbackPosition: (id: string, session: string) => call('scrollback_position', { id, session }),
  scrollbackSession: (id: string, owner: string) => call('scrollback_session', { id, owner }),
  installRemoteBridge: (serverId: string, script: string) => call('install_remote_bridge', { serverId, script }),
  sessionIsDaemon: (sessionId: string) => call('session_is_daemon', { sessionId }),
  scrollbackSave: (id: string, b64: string, session?: string | null, pos?: number | null, owner?: string | null) =>
    call('scrollback_save', { id, b64, session: session ?? null, pos: session ? (pos ?? null) : null, owner: owner ?? null }),
  scrollbackLoad: (id: string) => call('scrollback_load', { id }),
  scrollbackDelete: (id: string) => call('scrollback_delete', { id }),
  scrollbackGc: (keep: string[]) => call('scrollback_gc', { keep }),
  setSecret: (serverId: string, secret: string) => call('set_secret', { serverId, secret }),
  copySecret: (fromId: string, toId: string) => call('copy_secret', { fromId, toId }),
  hasSecret: (serverId: string) => call('has_secret', { serverId }),
  forgetHostKey: (host: string, port: number) => call('forget_host_key', { host, port }),
  trustHostKey: (host: string, port: number, detail: string) => call('trust_host_key', { host, port, detail }),
  takeInitialCwd: () => call('take_initial_cwd', {}),
  setContextMenu: (enabled: boolean) => call('set_context_menu', { enabled }),
  contextMenuInstalled: () => call('context_menu_installed', {}),
  uploadClipboardImage: (serverId?: string | null) => call('upload_clipboard_image', { serverId: serverId ?? null }),
  uploadImageBytes: (b64: string, ext: string, serverId?: string | null) => call('upload_image_bytes', { serverId: serverId ?? null, b64, ext }),
  uploadLocalImage: (path: string, serverId?: string | null) => call('upload_local_image', { serverId: serverId ?? null, path }),
  clearPasteImages: (serverId?: string | null) => call('clear_paste_images', { serverId: serverId ?? null }),
  openConfig: (reveal: boolean) => call('open_config', { reveal }),
  exportBundle: (path: string, password: string, includeKeys: boolean) => call('export_bundle', { path, password, includeKeys }),
  importBundle: (path: string, password: string) => call('import_bundle', { path, password }),
  sshConnect: (params: Json) => call('ssh_connect', { params }),
  localConnect: (params: Json) => call('local_connect', { params }),
  sshSend: (sessionId: string, b64: string) => call('ssh_send', { sessionId, b64 }),
  sshAck: (sessionId: string, bytes: number) => call('ssh_ack', { sessionId, bytes }),
  sshResize: (sessionId: string, cols: number, rows: number) => call('ssh_resize', { sessionId, cols, rows }),
  sshDisconnect: (sessionId: string) => call('ssh_disconnect', { sessionId }),
  sftpConnect: (serverId: string) => call('sftp_connect', { serverId }),
  sftpList: (id: string, path: string) => call('sftp_list', { id, path }),
  sftpDownload: (id: string, remote: string, local: string) => call('sftp_download', { id, remote, local }),
  sftpUpload: (id: string, local: string, remote: string) => call('sftp_upload', { id, local, remote }),
  sftpMkdir: (id: string, path: string) => call('sftp_mkdir', { id, path }),
  sftpRemove: (id: string, path: string, isDir: boolean) => call('sftp_remove', { id, path, isDir }),
  sftpDisconnect: (id: string) => call('sftp_disconnect', { id }),
  sftpSetCancel: (id: string, cancel: boolean) => call('sftp_set_cancel', { id, cancel }),
  sftpEditOpen: (id: string, path: string) => call('sftp_edit_open', { id, path }),
  localList: (path: string) => call('local_list', { path }),
  localHome: () => call('local_home', {}),
  localDrives: () => call('local_drives', {}),
  localMkdir: (path: string) => call('local_mkdir', { path }),
  localSpecialDirs: () => call('local_special_dirs', {}),
  localTrash: (path: string) => call('local_trash', { path }),
  localRename: (from: string, to: string) => call('local_rename', { from, to }),
  localReveal: (path: string) => call('local_reveal', { path }),
  sftpRename: (id: string, from: string, to: string) => call('sftp_rename', { id, from, to }),
  openSftpWindow: (serverId: string) => call('open_sftp_window', { serverId }),
  setTaskbarBadge: (count: number) => call('set_taskbar_badge', { count }),
  paneAgents: (sessionIds: string[]) => call('pane_agents', { sessionIds }),
};
