// What the file view does to the entries of a host: open, create, rename, delete, download.
import { backend, plugin } from '../../bridge';
import { translate } from '../../i18n';
import type { Entry } from '../../sftp';
import { confirmDialog } from '../../overlays';
import { useStore } from '../../store';
import type { PanelHost } from '../hosts';
import { ACTION_FAILED_TOAST_MS, errorText, OPEN_FAILED_TOAST_MS, openWithDefault, warn } from '../panelActions';
import { baseName } from '../names';
import type { Explorer } from './useExplorer';
import { joinPath, newFolderName, renameTarget } from './paths';

const DOWNLOADED_TOAST_MS = 3000;

const t = (key: string, values?: Record<string, string>) => translate(useStore.getState().locale, key, values);

export interface FileContext {
  host: PanelHost;
  explorer: Explorer;
}

function connection(ctx: FileContext): string {
  const id = ctx.explorer.connectionOf(ctx.host.key);
  if (id === undefined) throw new Error('sftp: not connected');
  return id;
}

/** Runs one back-end step; a failure shows as a warn toast for `ms`. */
async function step(act: () => Promise<unknown>, ms: number): Promise<boolean> {
  try {
    await act();
    return true;
  } catch (e) {
    warn(errorText(e), ms);
    return false;
  }
}

export async function openFile(ctx: FileContext, entry: Entry): Promise<void> {
  if (ctx.host.server === null) return openWithDefault(entry.path);
  await step(() => backend.sftpEditOpen(connection(ctx), entry.path), OPEN_FAILED_TOAST_MS);
}

export async function revealEntry(entry: Entry): Promise<void> {
  await step(() => backend.localReveal(entry.path), OPEN_FAILED_TOAST_MS);
}

/** Renames the entry and lists its folder again; a name that changes nothing calls nothing. */
export async function renameEntry(ctx: FileContext, entry: Entry, typed: string): Promise<void> {
  const to = renameTarget(entry.path, entry.name, typed);
  if (to === null) return;
  const local = ctx.host.server === null;
  const done = await step(() => (local ? backend.localRename(entry.path, to) : backend.sftpRename(connection(ctx), entry.path, to)),
    ACTION_FAILED_TOAST_MS,
  );
  if (done && ctx.explorer.folder !== null) await ctx.explorer.list(ctx.explorer.folder);
}

/** Makes the first free "New folder" name in the current folder; gives the new folder's path. */
export async function makeFolder(ctx: FileContext): Promise<string | null> {
  const folder = ctx.explorer.folder;
  if (folder === null) return null;
  const name = newFolderName(t('files.newFolder'), (ctx.explorer.entries ?? []).map((e) => e.name));
  const path = joinPath(folder, name);
  const local = ctx.host.server === null;
  const done = await step(() => (local ? backend.localMkdir(path) : backend.sftpMkdir(connection(ctx), path)), ACTION_FAILED_TOAST_MS);
  if (!done) return null;
  await ctx.explorer.list(folder);
  return path;
}

export async function deleteEntry(ctx: FileContext, entry: Entry): Promise<void> {
  const local = ctx.host.server === null;
  const question = local ? t('files.delConfirmLocal', { name: entry.name }) : t('files.delConfirmRemote', { name: entry.name });
  if (!(await confirmDialog(question))) return;
  const done = await step(() => (local ? backend.localTrash(entry.path) : backend.sftpRemove(connection(ctx), entry.path, entry.isDir)),
    ACTION_FAILED_TOAST_MS,
  );
  if (done && ctx.explorer.folder !== null) await ctx.explorer.list(ctx.explorer.folder);
}

function chosenPath(answer: unknown): string | null {
  if (typeof answer === 'string' && answer !== '') return answer;
  if (Array.isArray(answer) && answer.length === 1 && typeof answer[0] === 'string') return answer[0];
  return null;
}

export async function downloadEntry(ctx: FileContext, entry: Entry): Promise<void> {
  const s = useStore.getState();
  const local = chosenPath(await plugin('plugin:dialog|save', { options: { defaultPath: entry.name } }).catch(() => null));
  if (local === null) return;
  s.showToast(t('files.downloading'), 0, 'info');
  const done = await step(() => backend.sftpDownload(connection(ctx), entry.path, local), ACTION_FAILED_TOAST_MS);
  if (done) s.showToast(t('files.downloaded'), DOWNLOADED_TOAST_MS, 'success');
}

/** Closes the panel and opens a tab on the host in the folder. */
export function newTabHere(host: PanelHost, folder: string): void {
  const s = useStore.getState();
  s.toggleSessions(false);
  if (host.server === null) s.openLocalTab(baseName(folder), { cwd: folder });
  else s.openSshTab(host.server, undefined, { cwd: folder, title: baseName(folder) });
}
