// What the window does to files in place: delete or trash, new folders, renames, copied paths, reveal.
import { useCallback, useState, type RefObject } from 'react';
import { backend, plugin } from '../bridge';
import { confirmDialog } from '../overlays';
import type { Entry } from './entries';
import { localJoin, pathLabel, remoteJoin } from './paths';
import type { Pane, Side } from './sides';
import { errorText, t } from './windowText';

export interface FileOpsInput {
  connectionRef: RefObject<string | null>;
  panesRef: RefObject<Record<Side, Pane>>;
  setPane(side: Side, change: (p: Pane) => Pane): void;
  listRemote(path: string): Promise<void>;
  listLocal(path: string): Promise<void>;
  refresh(side: Side): Promise<void>;
  setStatus(text: string): void;
  fail(e: unknown): void;
}

export function useFileOps({ connectionRef, panesRef, setPane, listRemote, listLocal, refresh, setStatus, fail }: FileOpsInput) {
  const [renaming, setRenaming] = useState<{ side: Side; path: string } | null>(null);

  const removeRemote = useCallback(
    async (entries: Entry[]) => {
      const id = connectionRef.current;
      if (!id) return;
      const question =
        entries.length === 1 ? t('sftp.confirmDelete', { name: entries[0].name }) : t('sftp.deleteMany', { n: entries.length });
      if (!(await confirmDialog(question))) return;
      let lastError: string | null = null;
      for (const e of entries) {
        try {
          await backend.sftpRemove(id, e.path, e.isDir);
        } catch (err) {
          lastError = errorText(err);
        }
      }
      await listRemote(panesRef.current.remote.path);
      if (lastError !== null) fail(lastError);
    },
    [connectionRef, panesRef, fail, listRemote],
  );

  const trashLocal = useCallback(
    async (entries: Entry[]) => {
      const question = entries.length === 1 ? t('sftp.trashOne', { name: entries[0].name }) : t('sftp.trashMany', { n: entries.length });
      if (!(await confirmDialog(question))) return;
      let moved = 0;
      let lastError: string | null = null;
      for (const e of entries) {
        try {
          await backend.localTrash(e.path);
          moved += 1;
        } catch (err) {
          lastError = errorText(err);
        }
      }
      await listLocal(panesRef.current.local.path);
      setStatus(lastError !== null ? t('sftp.error', { err: lastError }) : t('sftp.trashed', { n: moved }));
    },
    [panesRef, listLocal, setStatus],
  );

  /** Deletes the given paths of a pane: remote ones for good, local ones to the trash; always asks first. */
  const remove = useCallback(
    (side: Side, paths: readonly string[]) => {
      const entries = panesRef.current[side].entries.filter((e) => paths.includes(e.path));
      if (entries.length === 0) return Promise.resolve();
      return side === 'local' ? trashLocal(entries) : removeRemote(entries);
    },
    [panesRef, trashLocal, removeRemote],
  );

  const makeFolder = useCallback(
    async (side: Side, text: string) => {
      setPane(side, (p) => ({ ...p, creating: false }));
      const name = text.trim();
      if (name === '') return;
      const folder = panesRef.current[side].path;
      try {
        if (side === 'local') await backend.localMkdir(localJoin(folder, name));
        else {
          const id = connectionRef.current;
          if (!id) return;
          await backend.sftpMkdir(id, remoteJoin(folder, name));
        }
      } catch (e) {
        fail(e);
        return;
      }
      await refresh(side);
    },
    [connectionRef, panesRef, fail, refresh, setPane],
  );

  const rename = useCallback(
    async (side: Side, path: string, text: string) => {
      setRenaming(null);
      const entry = panesRef.current[side].entries.find((e) => e.path === path);
      const name = text.trim();
      if (!entry || name === '' || name === entry.name) return;
      const folder = panesRef.current[side].path;
      try {
        if (side === 'local') await backend.localRename(path, localJoin(folder, name));
        else {
          const id = connectionRef.current;
          if (!id) return;
          await backend.sftpRename(id, path, remoteJoin(folder, name));
        }
      } catch (e) {
        fail(e);
        return;
      }
      await refresh(side);
    },
    [connectionRef, panesRef, fail, refresh],
  );

  const copyPaths = useCallback(
    async (paths: readonly string[]) => {
      const text = paths.map(pathLabel).join('\n');
      try {
        await plugin('plugin:clipboard-manager|write_text', { text });
      } catch {
        await globalThis.navigator?.clipboard?.writeText(text).catch(() => undefined);
      }
      setStatus(t('sftp.copied'));
    },
    [setStatus],
  );

  const reveal = useCallback((path: string) => backend.localReveal(path).then(() => undefined, fail), [fail]);

  return { renaming, startRename: setRenaming, remove, makeFolder, rename, copyPaths, reveal };
}
