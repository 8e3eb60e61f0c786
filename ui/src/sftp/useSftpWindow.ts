// The SFTP window's state and what it does: its own connection, the two panes' listings, and the
// transfer batches with their progress. The view only reads this and calls its actions.
import { useCallback, useEffect, useRef, useState } from 'react';
import { backend, plugin, listen, type Json } from '../bridge';
import { translate, type MessageKey, type MessageValues } from '../i18n';
import type { Point } from '../shared';
import { confirmDialog } from '../overlays';
import { useStore } from '../store';
import { runTransferBatch, type BatchEnd } from './batch';
import { editErrorStatus } from './editEvents';
import { shownEntries, type Entry, type Sort } from './entries';
import { parseUnknownHostKey } from './hostKey';
import { readShowHidden, writeShowHidden } from './prefs';
import { baseName, isSafeRemoteName, localJoin, nameInPath, pathLabel, remoteJoin } from './paths';
import { useDesktopDrop } from './useDesktopDrop';
import { usePaneLayout } from './usePaneLayout';
import { useRowDrag } from './useRowDrag';
import { useTransferFeed } from './useTransferFeed';
import { clickSelection, contextSelection, noSelection, type ClickKeys, type Selection } from './selection';

export type Side = 'local' | 'remote';

export const otherSide = (side: Side): Side => (side === 'local' ? 'remote' : 'local');

export interface Pane {
  path: string;
  entries: Entry[];
  selection: Selection;
  filter: string;
  sort: Sort;
  /** The new-folder input is shown. */
  creating: boolean;
}

/** An open context menu: on a row (`entry`, acting on `paths`) or on the empty part of a list. */
export interface MenuState {
  side: Side;
  at: Point;
  entry: Entry | null;
  paths: string[];
}

export interface SpecialDirs {
  home: string;
  desktop: string | null;
  downloads: string | null;
}

const emptyPane = (path: string): Pane => ({
  path,
  entries: [],
  selection: noSelection,
  filter: '',
  sort: { key: 'name', ascending: true },
  creating: false,
});

const t = (key: MessageKey | string, values?: MessageValues) => translate(useStore.getState().locale, key, values);
const errorText = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e));
const textOrNull = (v: unknown) => (typeof v === 'string' && v !== '' ? v : null);

export function useSftpWindow(serverId: string) {
  const [connection, setConnection] = useState<string | null>(null);
  const [serverName, setServerName] = useState<string | null>(null);
  const [status, setStatus] = useState(() => t('sftp.connecting'));
  const [busy, setBusyState] = useState(false);
  const [panes, setPanes] = useState<Record<Side, Pane>>({ local: emptyPane(''), remote: emptyPane('/') });
  const [showHidden, setShowHidden] = useState(readShowHidden);
  const [drives, setDrives] = useState<string[]>([]);
  const [special, setSpecial] = useState<SpecialDirs | null>(null);
  const [renaming, setRenaming] = useState<{ side: Side; path: string } | null>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [editingPath, setEditingPath] = useState<Side | null>(null);
  const [active, setActive] = useState<Side>('remote');
  const [position, setPosition] = useState<{ index: number; count: number } | null>(null);
  const [panelOpen, setPanelOpen] = useState(false);
  const cancelRequested = useRef(false);
  const connectionRef = useRef<string | null>(null);
  const batchRunning = useRef(false);
  const busyRef = useRef(false);
  // The panes as they are now, for a batch that ends long after it began.
  const panesRef = useRef(panes);
  panesRef.current = panes;
  const showHiddenRef = useRef(showHidden);
  showHiddenRef.current = showHidden;
  const feed = useTransferFeed(connectionRef);
  const layout = usePaneLayout();
  const { endBatch } = feed;

  const setBusy = useCallback((on: boolean) => {
    busyRef.current = on;
    setBusyState(on);
  }, []);
  const setPane = useCallback((side: Side, change: (p: Pane) => Pane) => setPanes((all) => ({ ...all, [side]: change(all[side]) })), []);
  const fail = useCallback((e: unknown) => setStatus(t('sftp.error', { err: errorText(e) })), []);

  /** The rows a pane shows now, in order. */
  const shown = useCallback(
    (side: Side): Entry[] => {
      const p = panesRef.current[side];
      return shownEntries(p.entries, { filter: p.filter, showHidden: showHiddenRef.current, sort: p.sort });
    },
    [],
  );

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
    [fail, setPane, setBusy],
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
  const refresh = useCallback((side: Side) => list(side, panesRef.current[side].path), [list]);
  const goTo = useCallback(
    (side: Side, typed: string) => {
      setEditingPath(null);
      const text = typed.trim();
      // The field shows the folder's label: left as it was, it still means the folder itself.
      const current = panesRef.current[side].path;
      const path = text === pathLabel(current) ? current : text;
      if (path !== '') void list(side, path);
    },
    [list],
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
        const roots = (await backend.localDrives()) as unknown;
        if (!closed) setDrives(Array.isArray(roots) ? roots.filter((r): r is string => typeof r === 'string') : []);
        const dirs = (await backend.localSpecialDirs()) as { home: string; desktop?: unknown; downloads?: unknown };
        if (closed) return;
        setSpecial({ home: dirs.home, desktop: textOrNull(dirs.desktop), downloads: textOrNull(dirs.downloads) });
        await listLocal(dirs.home);
      } catch (e) {
        if (!closed) fail(e);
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
      void closing.then(() => plugin('plugin:window|destroy', {}).catch(() => null));
    });
    return () => {
      closed = true;
      window.removeEventListener('pagehide', disconnect);
      offClose();
      disconnect();
    };
  }, [serverId, fail, listLocal, listRemote]);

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
    [refresh, setBusy, endBatch],
  );

  const transfer = useCallback(
    async (from: Side, paths: readonly string[]) => {
      if (!connectionRef.current || busyRef.current || batchRunning.current || paths.length === 0) return;
      const entries = panesRef.current[from].entries.filter((e) => paths.includes(e.path));
      if (entries.length > 0) await runBatch(entries, from, false);
    },
    [runBatch],
  );

  /** Files dropped from the desktop go into the remote folder shown at the drop, under their own names. */
  const uploadDropped = useCallback(
    async (paths: readonly string[]) => {
      if (!connectionRef.current || batchRunning.current || paths.length === 0) return;
      const entries = paths.map((path): Entry => ({ name: pathLabel(baseName(path)), path, isDir: false, size: 0, mtime: 0 }));
      await runBatch(entries, 'local', true);
    },
    [runBatch],
  );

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
    [fail, listRemote],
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
    [listLocal],
  );

  /** Deletes the given paths of a pane: remote ones for good, local ones to the trash; always asks first. */
  const remove = useCallback(
    (side: Side, paths: readonly string[]) => {
      const entries = panesRef.current[side].entries.filter((e) => paths.includes(e.path));
      if (entries.length === 0) return Promise.resolve();
      return side === 'local' ? trashLocal(entries) : removeRemote(entries);
    },
    [trashLocal, removeRemote],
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
    [fail, refresh, setPane],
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
    [fail, refresh],
  );

  const rowDrag = useRowDrag(
    (side, path) => {
      const selected = panesRef.current[side].selection.paths;
      return selected.has(path) ? [...selected] : [path];
    },
    (from, paths) => void transfer(from, paths),
  );
  const dropHover = useDesktopDrop((paths) => void uploadDropped(paths));

  const cancel = useCallback(() => {
    const id = connectionRef.current;
    if (!id) return;
    cancelRequested.current = true;
    void backend.sftpSetCancel(id, true).catch(() => {});
    setStatus(t('sftp.cancelling'));
  }, []);

  const rowPaths = useCallback((side: Side) => shown(side).map((e) => e.path), [shown]);

  const click = useCallback(
    (side: Side, index: number, keys: ClickKeys) =>
      setPane(side, (p) => ({ ...p, selection: clickSelection(p.selection, rowPaths(side), index, keys) })),
    [setPane, rowPaths],
  );
  const clearSelection = useCallback((side: Side) => setPane(side, (p) => ({ ...p, selection: noSelection })), [setPane]);
  const selectAll = useCallback(
    (side: Side) => setPane(side, (p) => ({ ...p, selection: { paths: new Set(rowPaths(side)), anchor: p.selection.anchor } })),
    [setPane, rowPaths],
  );
  const openRowMenu = useCallback(
    (side: Side, index: number, at: Point) => {
      const rows = shown(side);
      const entry = rows[index];
      if (!entry) return;
      const selection = contextSelection(panesRef.current[side].selection, rows.map((e) => e.path), index);
      setPane(side, (p) => ({ ...p, selection }));
      setMenu({ side, at, entry, paths: [...selection.paths] });
    },
    [setPane, shown],
  );
  const openListMenu = useCallback((side: Side, at: Point) => setMenu({ side, at, entry: null, paths: [] }), []);
  const closeMenu = useCallback(() => setMenu(null), []);

  const copyPaths = useCallback(async (paths: readonly string[]) => {
    const text = paths.map(pathLabel).join('\n');
    try {
      await plugin('plugin:clipboard-manager|write_text', { text });
    } catch {
      await globalThis.navigator?.clipboard?.writeText(text).catch(() => undefined);
    }
    setStatus(t('sftp.copied'));
  }, []);

  const reveal = useCallback((path: string) => backend.localReveal(path).then(() => undefined, fail), [fail]);

  // A new filter or hidden-files switch changes which row each index names: no anchor survives.
  const dropAnchors = (all: Record<Side, Pane>): Record<Side, Pane> => ({
    local: { ...all.local, selection: { ...all.local.selection, anchor: null } },
    remote: { ...all.remote, selection: { ...all.remote.selection, anchor: null } },
  });
  const setFilter = useCallback(
    (side: Side, filter: string) => setPanes((all) => dropAnchors({ ...all, [side]: { ...all[side], filter } })),
    [],
  );
  const toggleHidden = useCallback(() => {
    const next = !showHiddenRef.current;
    writeShowHidden(next);
    setShowHidden(next);
    setPanes(dropAnchors);
  }, []);
  const setSort = useCallback((side: Side, sort: Sort) => setPane(side, (p) => ({ ...p, sort })), [setPane]);
  const startFolder = useCallback((side: Side, on: boolean) => setPane(side, (p) => ({ ...p, creating: on })), [setPane]);

  return {
    layout,
    connection,
    serverName,
    status,
    busy,
    progress: feed.progress,
    speed: feed.speed,
    log: feed.log.rows,
    clearLog: feed.clearLog,
    position,
    panelOpen,
    togglePanel: () => setPanelOpen((open) => !open),
    panes,
    showHidden,
    drives,
    special,
    renaming,
    shown,
    list,
    refresh,
    editingPath,
    editPath: setEditingPath,
    goTo,
    transfer,
    rowDrag,
    dropHover,
    cancel,
    click,
    clearSelection,
    selectAll,
    menu,
    openRowMenu,
    openListMenu,
    closeMenu,
    copyPaths,
    reveal,
    active,
    setActive,
    setFilter,
    toggleHidden,
    setSort,
    startFolder,
    makeFolder,
    startRename: setRenaming,
    rename,
    edit,
    remove,
  };
}

export type SftpWindowState = ReturnType<typeof useSftpWindow>;
