import type { Invoke } from '../store';
import type { HostServices } from './deps';
import { pageClipboardImage, readClipboardText } from './clipboard';
import { encodePaste, imageExtension, isImagePath, pastedLineCount, pathInsertText, type ShellFlavour } from './paste';

const bytesToBase64 = (bytes: Uint8Array): string => {
  let s = '';
  for (let i = 0; i < bytes.length; i += 32768) s += String.fromCharCode(...bytes.subarray(i, i + 32768));
  return btoa(s);
};
export const textToBase64 = (text: string): string => bytesToBase64(new TextEncoder().encode(text));

/** One pane as the paste and drop paths see it. */
export interface PasteTarget {
  sessionId: string | undefined;
  readOnly: boolean;
  kind: 'ssh' | 'local';
  serverId: string | undefined;
  shell: ShellFlavour;
  bracketedPaste(): boolean;
}

export interface PasteContext {
  invoke: Invoke;
  host: HostServices;
  settings: { pasteUpload?: boolean; pasteWarnMultiline?: boolean; dropAnyFile?: boolean } | null;
  /** In-pane notice; 0 ms keeps it until the next one. */
  notice(text: string, ms?: number): void;
  confirm(lines: number): Promise<boolean>;
  /** Message texts by key. */
  t(key: string, values?: Record<string, string | number>): string;
}

const send = (ctx: PasteContext, sessionId: string, text: string): Promise<unknown> =>
  ctx.invoke('ssh_send', { sessionId, b64: textToBase64(text) }).catch(() => undefined);

const errorText = (e: unknown): string => (e instanceof Error ? e.message : String(e));

const serverArg = (target: PasteTarget): string | null => (target.kind === 'ssh' ? (target.serverId ?? null) : null);

export async function insertPath(ctx: PasteContext, target: PasteTarget, path: string): Promise<void> {
  if (target.readOnly || !target.sessionId) return;
  await send(ctx, target.sessionId, encodePaste(pathInsertText(path, target.shell), target.bracketedPaste()));
}

async function uploadBytes(ctx: PasteContext, target: PasteTarget, image: { bytes: Uint8Array; type: string }): Promise<void> {
  ctx.notice(ctx.t('paste.uploading'), 0);
  try {
    const path = (await ctx.invoke('upload_image_bytes', {
      serverId: serverArg(target),
      b64: bytesToBase64(image.bytes),
      ext: imageExtension(image.type),
    })) as string;
    await insertPath(ctx, target, path);
    ctx.notice(ctx.t('paste.uploaded'));
  } catch (e) {
    ctx.notice(ctx.t('paste.failed', { err: errorText(e) }), 4500);
  }
}

/** The pane's paste command. */
export async function pasteIntoPane(ctx: PasteContext, target: PasteTarget): Promise<void> {
  if (target.readOnly || !target.sessionId) return;
  if (ctx.settings?.pasteUpload) {
    let path: unknown;
    try {
      path = await ctx.invoke('upload_clipboard_image', { serverId: serverArg(target) });
    } catch (e) {
      ctx.notice(ctx.t('paste.failed', { err: errorText(e) }), 4500);
      return;
    }
    if (typeof path === 'string') {
      await insertPath(ctx, target, path);
      ctx.notice(ctx.t('paste.uploaded'));
      return;
    }
    const image = await pageClipboardImage();
    if (image) {
      await uploadBytes(ctx, target, image);
      return;
    }
  }
  const text = await readClipboardText(ctx.host);
  if (text === '') return;
  if (ctx.settings?.pasteWarnMultiline !== false) {
    const n = pastedLineCount(text);
    if (n >= 2 && !(await ctx.confirm(n))) return;
  }
  await send(ctx, target.sessionId, encodePaste(text, target.bracketedPaste()));
}

/** The page's own paste event on the pane, with the clipboard data it carries. Returns true when it was taken. */
export function pasteEventIntoPane(ctx: PasteContext, target: PasteTarget, data: DataTransfer | null): boolean {
  if (target.readOnly) return true;
  if (!ctx.settings?.pasteUpload || !target.sessionId) return false;
  const item = Array.from(data?.items ?? []).find((i) => i.type.startsWith('image/'));
  const file = item?.getAsFile();
  if (item && file) {
    void file.arrayBuffer().then((buf) => uploadBytes(ctx, target, { bytes: new Uint8Array(buf), type: item.type }));
    return true;
  }
  const text = data?.getData('text/plain') ?? '';
  if (text !== '') void send(ctx, target.sessionId, encodePaste(text, target.bracketedPaste()));
  return true;
}

/** Files dropped on the window, for the active pane; messages go to `notice` (3 s unless said). */
export async function handleFileDrop(ctx: PasteContext, target: PasteTarget | null, paths: string[]): Promise<void> {
  if (paths.length === 0) return ctx.notice(ctx.t('drop.none'), 3000);
  if (!target?.sessionId) return ctx.notice(ctx.t('drop.noSession'), 3000);
  const sessionId = target.sessionId;
  if (target.kind === 'local') {
    await send(ctx, sessionId, paths.map((p) => pathInsertText(p, target.shell)).join(''));
    return ctx.notice(ctx.t('drop.done', { n: paths.length }), 3000);
  }
  const uploads = ctx.settings?.dropAnyFile === false ? paths.filter(isImagePath) : paths;
  if (uploads.length === 0) return ctx.notice(ctx.t('drop.notImage'), 3000);
  ctx.notice(ctx.t('paste.uploading'), 0);
  let done = 0;
  for (const path of uploads) {
    let remote: string;
    try {
      remote = (await ctx.invoke('upload_local_image', { serverId: target.serverId ?? null, path })) as string;
    } catch (e) {
      return ctx.notice(ctx.t('paste.failed', { err: errorText(e) }), 5000);
    }
    await send(ctx, sessionId, pathInsertText(remote, target.shell));
    done += 1;
  }
  ctx.notice(ctx.t('drop.done', { n: done }), 3000);
}
