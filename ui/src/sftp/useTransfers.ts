// Transfer batches between the panes, and files dropped from the desktop, with their cancel.
import { useCallback, useRef, useState, type RefObject } from 'react';
import { backend } from '../bridge';
import { confirmDialog } from '../overlays';
import { runTransferBatch, type BatchEnd } from './batch';
import type { Entry } from './entries';
import { baseName, isSafeRemoteName, localJoin, nameInPath, pathLabel, remoteJoin } from './paths';
import { otherSide, type Pane, type Side } from './sides';
import { errorText, t } from './windowText';

export interface TransfersInput {
  connectionRef: RefObject<string | null>;
  batchRunning: RefObject<boolean>;
  busyRef: RefObject<boolean>;
  panesRef: RefObject<Record<Side, Pane>>;
  refresh(side: Side): Promise<void>;
  setStatus(text: string): void;
  setBusy(on: boolean): void;
  /** The transfer feed's end of a batch. */
  endBatch(): void;
}

export function useTransfers({ connectionRef, batchRunning, busyRef, panesRef, refresh, setStatus, setBusy, endBatch }: TransfersInput) {
  const [position, setPosition] = useState<{ index: number; count: number } | null>(null);
  const cancelRequested = useRef(false);

  /**
   * One batch into the folder the target side shows now. A drop names its own files, so every
   * failure of it (a cancel too) ends as the error it was.
   */
  const runBatch = useCallback(
    async (entries: Entry[], from: Side, dropped: boolean) => {
      const id = connectionRef.current!;
      batchRunning.current = true;
      setBusy(true);
      cancelRequested.current = false;
      const target = panesRef.current[otherSide(from)];
      const folder = target.path;
      const up = from === 'local';
      // The label has every separator and NUL the name has; the target takes the name's own bytes.
      const safe = (e: Entry) => (up ? e.name !== '' : isSafeRemoteName(e.name));
      let end: BatchEnd;
      try {
        end = await runTransferBatch(
          entries,
          new Set(target.entries.map((e) => nameInPath(e.path))),
          (e) => (!safe(e) ? null : up ? remoteJoin(folder, nameInPath(e.path)) : localJoin(folder, nameInPath(e.path))),
          {
            resetCancel: () => backend.sftpSetCancel(id, false),
            ask: (q) => confirmDialog(t(q.key, q.values)),
            cancelRequested: () => cancelRequested.current,
            starting: (e, index, count) => {
              setPosition({ index, count });
              setStatus(t(up ? 'sftp.uploading' : 'sftp.downloading', { name: e.name }));
            },
            send: (e, to) => (up ? backend.sftpUpload(id, e.path, to) : backend.sftpDownload(id, e.path, to)),
          },
        );
      } catch (e) {
        end = { kind: 'failed', done: 0, error: errorText(e) };
      }
      batchRunning.current = false;
      setPosition(null);
      endBatch();
      if (end.kind !== 'refused') await refresh(otherSide(from));
      const done = t(up ? 'sftp.uploadedMany' : 'sftp.downloadedMany', { n: end.kind === 'refused' ? 0 : end.done });
      if (end.kind === 'cancelled' && dropped) setStatus(end.lastError !== null ? t('sftp.error', { err: end.lastError }) : done);
      else if (end.kind === 'cancelled') setStatus(t('sftp.cancelled', { n: end.done }));
      else if (end.kind === 'failed') setStatus(t('sftp.error', { err: end.error }));
      else if (end.kind === 'done') setStatus(done);
      setBusy(false);
    },
    [connectionRef, batchRunning, panesRef, refresh, setBusy, setStatus, endBatch],
  );

  const transfer = useCallback(
    async (from: Side, paths: readonly string[]) => {
      if (!connectionRef.current || busyRef.current || batchRunning.current || paths.length === 0) return;
      const entries = panesRef.current[from].entries.filter((e) => paths.includes(e.path));
      if (entries.length > 0) await runBatch(entries, from, false);
    },
    [connectionRef, busyRef, batchRunning, panesRef, runBatch],
  );

  /** Files dropped from the desktop go into the remote folder shown at the drop, under their own names. */
  const uploadDropped = useCallback(
    async (paths: readonly string[]) => {
      if (!connectionRef.current || batchRunning.current || paths.length === 0) return;
      const entries = paths.map((path): Entry => ({ name: pathLabel(baseName(path)), path, isDir: false, size: 0, mtime: 0 }));
      await runBatch(entries, 'local', true);
    },
    [connectionRef, batchRunning, runBatch],
  );

  const cancel = useCallback(() => {
    const id = connectionRef.current;
    if (!id) return;
    cancelRequested.current = true;
    void backend.sftpSetCancel(id, true).catch(() => {});
    setStatus(t('sftp.cancelling'));
  }, [connectionRef, setStatus]);

  return { position, transfer, uploadDropped, cancel };
}
