// The editor's calls to the back end and the host: key generation and deployment, the folder dialog, the clipboard.
import type { Invoke } from '../store';

export async function writeClipboard(invoke: Invoke, text: string): Promise<void> {
  try {
    await invoke('plugin:clipboard-manager|write_text', { text });
  } catch {
    await globalThis.navigator?.clipboard?.writeText(text).catch(() => undefined);
  }
}

/** The system's folder dialog; null when the user chose nothing. */
export async function pickFolder(invoke: Invoke, title: string): Promise<string | null> {
  const chosen = await invoke('plugin:dialog|open', { options: { directory: true, multiple: false, title } });
  return typeof chosen === 'string' && chosen !== '' ? chosen : null;
}

export interface GeneratedKey {
  privatePath: string;
  publicKey: string;
}

export async function generateKey(invoke: Invoke, args: { name: string; comment: string; passphrase: string }): Promise<GeneratedKey> {
  const r = (await invoke('generate_ssh_key', args)) as Partial<GeneratedKey> | null;
  return { privatePath: String(r?.privatePath ?? ''), publicKey: String(r?.publicKey ?? '') };
}

/** Installs the key's public half on the saved server: "exists" or "added". */
export async function deployKey(invoke: Invoke, serverId: string, keyPath: string): Promise<string> {
  return String(await invoke('deploy_public_key', { serverId, keyPath }));
}
