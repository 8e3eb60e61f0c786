// Picking an image file, uploading a copy, and typing the copy's path into the pane.
import type { Pane } from '../model';
import type { Invoke } from '../store';
import { quotePathForShell } from '../terminal';
import { textToBase64 } from '../bridge';

export const IMAGE_FILTER = { name: 'Image', extensions: ['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp', 'svg'] };

// C0 and C1 controls and DEL: typed into a shell they could end the line or start escape sequences.
// eslint-disable-next-line no-control-regex
const CONTROLS = /[\u0000-\u001f\u007f-\u009f]/;

export function hasControlChars(text: string): boolean {
  return CONTROLS.test(text);
}

export async function pickImageFile(invoke: Invoke): Promise<string | null> {
  const chosen = await invoke('plugin:dialog|open', { options: { multiple: false, directory: false, filters: [IMAGE_FILTER] } });
  return typeof chosen === 'string' && chosen !== '' ? chosen : null;
}

export type UploadOutcome = { kind: 'typed' | 'uploaded' } | { kind: 'unsafe' } | { kind: 'failed'; error: string };

/**
 * Uploads the image for the pane (to its server for SSH panes, the local paste folder otherwise)
 * and types the copy's path, quoted for the pane's shell, followed by a space.
 */
export async function uploadImageToPane(
  invoke: Invoke,
  pane: Pane,
  path: string,
  shell: 'posix' | 'powershell',
): Promise<UploadOutcome> {
  let uploaded: string;
  try {
    const args = { path, serverId: pane.kind === 'ssh' ? (pane.serverId ?? null) : null };
    uploaded = String(await invoke('upload_local_image', args));
  } catch (e) {
    return { kind: 'failed', error: e instanceof Error ? e.message : String(e) };
  }
  if (!pane.sessionId) return { kind: 'uploaded' };
  if (hasControlChars(uploaded)) return { kind: 'unsafe' };
  const text = `${quotePathForShell(uploaded, shell)} `;
  await invoke('ssh_send', { sessionId: pane.sessionId, b64: textToBase64(text) }).catch(() => undefined);
  return { kind: 'typed' };
}
