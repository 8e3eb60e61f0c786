// Listing the folders the panes show: the remote one over the window's connection, the local one here.
import { useCallback, useState, type RefObject } from 'react';
import { backend } from '../bridge';
import type { Entry } from './entries';
import { pathLabel } from './paths';
import { noSelection } from './selection';
import type { Pane, Side } from './sides';
import { t } from './windowText';

export interface ListingInput {
  connectionRef: RefObject<string | null>;
  /** A batch under way keeps the window busy through the listings it asks for. */
  batchRunning: RefObject<boolean>;
  panesRef: RefObject<Record<Side, Pane>>;
  setPane(side: Side, change: (p: Pane) => Pane): void;
  setStatus(text: string): void;
  setBusy(on: boolean): void;
  fail(e: unknown): void;
}

export function useListing({ connectionRef, batchRunning, panesRef, setPane, setStatus, setBusy, fail }: ListingInput) {
  const [editingPath, setEditingPath] = useState<Side | null>(null);

  const listRemote = useCallback(
    async (path: string) => {
      const id = connectionRef.current;
      if (!id) return;
      setBusy(true);
      setStatus(t('sftp.loading'));
      try {
        const raw = (await backend.sftpList(id, path)) as unknown as Entry[];
        setPane('remote', (p) => ({ ...p, path, entries: raw, selection: noSelection }));
        setStatus(t('sftp.items', { n: raw.length }));
      } catch (e) {
        fail(e);
      } finally {
        if (!batchRunning.current) setBusy(false);
      }
    },
    [connectionRef, batchRunning, fail, setPane, setBusy, setStatus],
  );

  const listLocal = useCallback(
    async (path: string) => {
      try {
        const raw = (await backend.localList(path)) as unknown as Entry[];
        setPane('local', (p) => ({ ...p, path, entries: raw, selection: noSelection }));
      } catch (e) {
        fail(e);
      }
    },
    [fail, setPane],
  );

  const list = useCallback((side: Side, path: string) => (side === 'local' ? listLocal(path) : listRemote(path)), [listLocal, listRemote]);
  const refresh = useCallback((side: Side) => list(side, panesRef.current[side].path), [list, panesRef]);
  const goTo = useCallback(
    (side: Side, typed: string) => {
      setEditingPath(null);
      const text = typed.trim();
      // The field shows the folder's label: left as it was, it still means the folder itself.
      const current = panesRef.current[side].path;
      const path = text === pathLabel(current) ? current : text;
      if (path !== '') void list(side, path);
    },
    [list, panesRef],
  );

  return { listRemote, listLocal, list, refresh, editingPath, setEditingPath, goTo };
}
