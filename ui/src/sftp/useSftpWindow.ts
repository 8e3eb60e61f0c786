// The SFTP window's state and what it does: its own connection, the two panes' listings, and the
// transfer batches with their progress. The view only reads this and calls its actions.
import { useCallback, useEffect, useRef, useState } from 'react';
import { backend, invoke, listen, type Json } from '../bridge';
import { translate, type MessageKey, type MessageValues } from '../i18n';
import { confirmDialog } from '../shared';
import { useStore } from '../store';
import { runTransferBatch, type BatchEnd } from './batch';
import type { Entry, View } from './entries';
import { parseUnknownHostKey } from './hostKey';
import { baseName, isSafeRemoteName, localJoin, remoteJoin } from './paths';

export type Side = 'local' | 'remote';

export interface Pane {
  path: string;
  entries: Entry[];
  selection: Set<string>;
  view: View;
}

export interface Progress {
  name: string;
  done: number;
  total: number;
}

const emptyPane = (path: string): Pane => ({
  path,
  entries: [],
  selection: new Set(),
  view: { filter: '', showHidden: false, sort: { key: 'name', ascending: true } },
});

const t = (key: MessageKey | string, values?: MessageValues) => translate(useStore.getState().locale, key, values);
const errorText = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e));

export function useSftpWindow(serverId: string) {
  const [connection, setConnection] = useState<string | null>(null);
  const [serverName, setServerName] = useState<string | null>(null);
  const [status, setStatus] = useState(() => t('sftp.connecting'));
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState<Progress | null>(null);
  const [panes, setPanes] = useState<Record<Side, Pane>>({ local: emptyPane(''), remote: emptyPane('/') });
  const cancelRequested = useRef(false);
  const connectionRef = useRef<string | null>(null);
  const batchRunning = useRef(false);
  // The panes as they are now, for a batch that ends long after it began.
  const panesRef = useRef(panes);
  panesRef.current = panes;

  const setPane = useCallback((side: Side, change: (p: Pane) => Pane) => setPanes((all) => ({ ...all, [side]: change(all[side]) })), []);
  const fail = useCallback((e: unknown) => setStatus(t('sftp.error', { err: errorText(e) })), []);

  const listRemote = useCallback(
    async (path: string) => {
      const id = connectionRef.current;
      if (!id) return;
      setBusy(true);
      setStatus(t('sftp.loading'));
      try {
        const raw = (await backend.sftpList(id, path)) as unknown as Entry[];
        setPane('remote', (p) => ({ ...p, path, entries: raw, selection: new Set() }));
        setStatus(t('sftp.items', { n: raw.length }));
      } catch (e) {
        fail(e);
      } finally {
        if (!batchRunning.current) setBusy(false);
      }
    },
    [fail, setPane],
  );

  const listLocal = useCallback(
    async (path: string) => {
      try {
        const raw = (await backend.localList(path)) as unknown as Entry[];
        setPane('local', (p) => ({ ...p, path, entries: raw, selection: new Set() }));
      } catch (e) {
        fail(e);
      }
    },
    [fail, setPane],
  );

  // Opening: the connection (with the host-key question once), the server's name, the local side.
  useEffect(() => {
    let closed = false;
    const connect = async (firstTry: boolean): Promise<void> => {
      try {
        const answer = (await backend.sftpConnect(serverId)) as { id: string; home: string };
        if (closed) {
          void backend.sftpDisconnect(answer.id).catch(() => {});
          return;
        }
        connectionRef.current = answer.id;
        setConnection(answer.id);
        await listRemote(answer.home);
      } catch (e) {
        const err = errorText(e);
        const unknown = firstTry ? parseUnknownHostKey(err) : null;
        if (unknown && !closed && (await confirmDialog(t('hostkey.unknown', { fp: unknown.fingerprint, host: unknown.host })))) {
          await backend.trustHostKey(unknown.host, unknown.port, unknown.fingerprint).catch(() => {});
          return connect(false);
        }
        if (!closed) fail(err);
      }
    };
    void connect(true);
    void backend
      .loadConfig()
      .then((config) => {
        const servers = ((config as { servers?: Json[] }).servers ?? []) as { id?: string; name?: string; host?: string }[];
        const server = servers.find((s) => s.id === serverId);
        if (server) setServerName(server.name || server.host || null);
      })
      .catch(() => {});
    void (async () => {
      try {
        const special = (await backend.localSpecialDirs()) as { home: string };
        await listLocal(special.home);
      } catch (e) {
        fail(e);
      }
    })();
    // The window's connection is its own: it ends with the window.
    const disconnect = () => {
      const id = connectionRef.current;
      connectionRef.current = null;
      if (id) void backend.sftpDisconnect(id).catch(() => {});
    };
    window.addEventListener('pagehide', disconnect);
    // The host holds the window's close until its connection is let go.
    const offClose = listen('window-close-requested', () => {
      const id = connectionRef.current;
      connectionRef.current = null;
      const closing = id ? backend.sftpDisconnect(id).catch(() => null) : Promise.resolve(null);
      void closing.then(() => invoke('plugin:window|destroy', {}).catch(() => null));
    });
    return () => {
      closed = true;
      window.removeEventListener('pagehide', disconnect);
      offClose();
      disconnect();
    };
  }, [serverId, fail, listLocal, listRemote]);

  // Progress of this window's own transfers only.
  useEffect(
    () =>
      listen('sftp-progress', (payload) => {
        const p = payload as { id?: string; name?: string; done?: number; total?: number };
        if (p.id !== connectionRef.current) return;
        setProgress({ name: p.name ?? '', done: p.done ?? 0, total: p.total ?? 0 });
      }),
    [],
  );

  const transfer = useCallback(
    async (from: Side, paths: string[]) => {
      const id = connectionRef.current;
      if (!id || batchRunning.current || paths.length === 0) return;
      const source = panes[from];
      const target = panes[from === 'local' ? 'remote' : 'local'];
      const entries = source.entries.filter((e) => paths.includes(e.path));
      if (entries.length === 0) return;
      batchRunning.current = true;
      setBusy(true);
      cancelRequested.current = false;
      const folder = target.path;
      const up = from === 'local';
      let end: BatchEnd;
      try {
        end = await runTransferBatch(
          entries,
          new Set(target.entries.map((e) => e.name)),
          (e) => (up ? remoteJoin(folder, e.name) : isSafeRemoteName(e.name) ? localJoin(folder, e.name) : null),
          {
            resetCancel: () => backend.sftpSetCancel(id, false),
            ask: (q) => confirmDialog(t(q.key, q.values)),
            cancelRequested: () => cancelRequested.current,
            starting: (e) => setStatus(t(up ? 'sftp.uploading' : 'sftp.downloading', { name: e.name })),
            send: (e, to) => (up ? backend.sftpUpload(id, e.path, to) : backend.sftpDownload(id, e.path, to)),
          },
        );
      } catch (e) {
        end = { kind: 'failed', done: 0, error: errorText(e) };
      }
      batchRunning.current = false;
      setProgress(null);
      if (end.kind !== 'refused') {
        if (up) await listRemote(panesRef.current.remote.path);
        else await listLocal(panesRef.current.local.path);
      }
      if (end.kind === 'cancelled') setStatus(t('sftp.cancelled', { n: end.done }));
      else if (end.kind === 'failed') setStatus(t('sftp.error', { err: end.error }));
      else if (end.kind === 'done') setStatus(t(up ? 'sftp.uploadedMany' : 'sftp.downloadedMany', { n: end.done }));
      setBusy(false);
    },
    [panes, listLocal, listRemote],
  );

  // Edits in place report every upload of any window's edit: the payload carries no connection.
  useEffect(() => {
    const offUploaded = listen('sftp-edit-uploaded', (payload) => {
      const name = (payload as { name?: string }).name ?? '';
      setStatus(t('sftp.editUploaded', { name: baseName(name) }));
      void listRemote(panesRef.current.remote.path);
    });
    const offError = listen('sftp-edit-error', (payload) => fail((payload as { error?: string }).error ?? ''));
    return () => {
      offUploaded();
      offError();
    };
  }, [fail, listRemote]);

  const edit = useCallback(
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
    [fail],
  );

  const removeRemote = useCallback(
    async (paths: string[]) => {
      const id = connectionRef.current;
      const entries = panesRef.current.remote.entries.filter((e) => paths.includes(e.path));
      if (!id || entries.length === 0) return;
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
    [fail, listRemote],
  );

  const cancel = useCallback(() => {
    const id = connectionRef.current;
    if (!id) return;
    cancelRequested.current = true;
    void backend.sftpSetCancel(id, true).catch(() => {});
    setStatus(t('sftp.cancelling'));
  }, []);

  const select = useCallback(
    (side: Side, path: string, toggle: boolean) =>
      setPane(side, (p) => {
        const selection = new Set(toggle ? p.selection : []);
        if (toggle && selection.has(path)) selection.delete(path);
        else selection.add(path);
        return { ...p, selection };
      }),
    [setPane],
  );

  const setView = useCallback((side: Side, view: View) => setPane(side, (p) => ({ ...p, view })), [setPane]);

  return { connection, serverName, status, busy, progress, panes, listRemote, listLocal, transfer, cancel, select, setView, edit, removeRemote };
}
