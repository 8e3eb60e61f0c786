// Opening a remote file to edit in place, and what the back end reports of its uploads.
import { useCallback, useEffect, type RefObject } from 'react';
import { backend, listen } from '../bridge';
import { editErrorStatus } from './editEvents';
import type { Entry } from './entries';
import { baseName } from './paths';
import type { Pane, Side } from './sides';
import { t } from './windowText';

export interface EditInPlaceInput {
  connectionRef: RefObject<string | null>;
  panesRef: RefObject<Record<Side, Pane>>;
  listRemote(path: string): Promise<void>;
  setStatus(text: string): void;
  fail(e: unknown): void;
}

export function useEditInPlace({ connectionRef, panesRef, listRemote, setStatus, fail }: EditInPlaceInput) {
  // Edits in place report every upload of any window's edit: the payload carries no connection.
  useEffect(() => {
    const offUploaded = listen('sftp-edit-uploaded', (payload) => {
      const { name = '', note } = payload as { name?: string; note?: string };
      // A save that could not be atomic says so.
      setStatus(note ? t('sftp.editUploadedNote', { name: baseName(name), note }) : t('sftp.editUploaded', { name: baseName(name) }));
      void listRemote(panesRef.current.remote.path);
    });
    const offError = listen('sftp-edit-error', (payload) => {
      const { key, values } = editErrorStatus(payload);
      setStatus(t(key, values));
    });
    return () => {
      offUploaded();
      offError();
    };
  }, [listRemote, panesRef, setStatus]);

  return useCallback(
    async (entry: Entry) => {
      const id = connectionRef.current;
      if (!id) return;
      try {
        await backend.sftpEditOpen(id, entry.path);
        setStatus(t('sftp.editOpened', { name: entry.name }));
      } catch (e) {
        fail(e);
      }
    },
    [connectionRef, fail, setStatus],
  );
}
