// The sidebar's actions that talk to the back end and answer with a toast.
import type { MessageKey, MessageValues } from '../i18n';
import type { Server } from '../model';
import type { AppState, Invoke } from '../store';
import { confirmDialog } from '../overlays';
import { bridgeToast, readBridgeResult } from './bridgeResult';
import { entryLabel } from './entries';

const BRIDGE_DONE_TOAST_MS = 6000;
const BRIDGE_FAIL_TOAST_MS = 8000;
const IMPORT_DONE_TOAST_MS = 4000;
const IMPORT_FAIL_TOAST_MS = 6000;

export interface SidebarEnv {
  invoke: Invoke;
  store: () => AppState;
  t: (key: MessageKey, values?: MessageValues) => string;
}

/** The back end's own error text, without the wrapper's "Error: " prefix. */
export function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export async function installBridge(env: SidebarEnv, entry: Server, script: string): Promise<void> {
  const s = env.store();
  s.showToast(env.t('sidebar.installingBridge', { name: entry.name || entry.host }), 0);
  try {
    const answer = await env.invoke('install_remote_bridge', { serverId: entry.id, script });
    const toast = bridgeToast(readBridgeResult(answer));
    env.store().showToast(env.t(toast.key, toast.values), BRIDGE_DONE_TOAST_MS, toast.variant);
  } catch (e) {
    env.store().showToast(errorText(e), BRIDGE_FAIL_TOAST_MS, 'warn');
  }
}

export async function importSshConfig(env: SidebarEnv): Promise<void> {
  try {
    const n = await env.invoke('import_ssh_config', {});
    await env.store().loadConfig();
    env.store().showToast(env.t('ssh.imported', { n: String(n) }), IMPORT_DONE_TOAST_MS, 'success');
  } catch (e) {
    env.store().showToast(errorText(e), IMPORT_FAIL_TOAST_MS, 'warn');
  }
}

export async function confirmDelete(env: SidebarEnv, entry: Server): Promise<void> {
  if (!(await confirmDialog(env.t('term.confirmDeleteServer', { name: entryLabel(entry) })))) return;
  await env.store().removeServer(entry.id).catch((e: unknown) => console.error('removeServer', e));
}

export async function confirmDeleteGroup(env: SidebarEnv, name: string): Promise<void> {
  if (!(await confirmDialog(env.t('folder.deleteConfirm', { name })))) return;
  await env.store().deleteFolder(name);
}
