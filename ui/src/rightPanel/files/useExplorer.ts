// The file view's state for the panel's life: the folder of each host, the listing shown, and the
// SFTP connections the view opened for itself.
import { useCallback, useEffect, useRef, useState } from 'react';
import { backend } from '../../bridge';
import { shownEntries, type Entry } from '../../sftp';
import { folderOnHost, LOCAL_HOST, type PanePlace, type PanelHost } from '../hosts';
import { errorText } from '../panelActions';

const BY_NAME = { filter: '', showHidden: true, sort: { key: 'name', ascending: true } } as const;

function readEntries(value: unknown): Entry[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (e): e is Entry =>
      typeof e === 'object' && e !== null && typeof e.name === 'string' && typeof e.path === 'string' && typeof e.isDir === 'boolean',
  ).map((e) => ({ ...e, size: Number(e.size) || 0, mtime: Number(e.mtime) || 0 }));
}

export interface Explorer {
  folder: string | null;
  pathText: string;
  setPathText(text: string): void;
  entries: Entry[] | null;
  loading: boolean;
  error: string | null;
  /** The held SFTP connection of a server host. */
  connectionOf(hostKey: string): string | undefined;
  list(path?: string): Promise<void>;
}

export function useExplorer(open: boolean, shown: boolean, host: PanelHost, place: PanePlace | null): Explorer {
  const folders = useRef(new Map<string, string>());
  const connections = useRef(new Map<string, string>());
  const [folder, setFolder] = useState<string | null>(null);
  const [pathText, setPathText] = useState('');
  const [entries, setEntries] = useState<Entry[] | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Only the newest listing is applied: an older one may finish after a host change.
  const request = useRef(0);
  const placeFolder = folderOnHost(place, host.key);
  const openRef = useRef(open);
  openRef.current = open;

  const forget = (hostKey: string) => {
    const id = connections.current.get(hostKey);
    if (id === undefined) return;
    connections.current.delete(hostKey);
    void backend.sftpDisconnect(id).catch(() => undefined);
  };

  const listServer = async (hostKey: string, path: string | null): Promise<{ path: string; entries: Entry[] }> => {
    const held = connections.current.get(hostKey);
    if (held !== undefined && path !== null) {
      try {
        return { path, entries: readEntries(await backend.sftpList(held, path)) };
      } catch {
        forget(hostKey);
      }
    }
    let id = connections.current.get(hostKey);
    const fresh = id === undefined;
    if (id === undefined) {
      const c = (await backend.sftpConnect(hostKey)) as { id?: unknown; home?: unknown };
      id = String(c.id);
      // The panel closed while connecting: nobody would close this connection later.
      if (!openRef.current) {
        void backend.sftpDisconnect(id).catch(() => undefined);
        throw new Error('sftp: panel closed');
      }
      connections.current.set(hostKey, id);
      if (path === null && typeof c.home === 'string' && c.home !== '') path = c.home;
    }
    const where = path ?? '.';
    try {
      return { path: where, entries: readEntries(await backend.sftpList(id, where)) };
    } catch (e) {
      if (!fresh) forget(hostKey);
      throw e;
    }
  };

  const list = async (path?: string) => {
    const n = ++request.current;
    const hostKey = host.key;
    const wanted = path ?? folders.current.get(hostKey) ?? placeFolder;
    setLoading(true);
    setError(null);
    try {
      let answer: { path: string; entries: Entry[] };
      if (hostKey === LOCAL_HOST) {
        const where = wanted ?? String(await backend.localHomeDir());
        answer = { path: where, entries: readEntries(await backend.listLocalDir(where)) };
      } else {
        const listed = await listServer(hostKey, wanted);
        answer = { path: listed.path, entries: shownEntries(listed.entries, BY_NAME) };
      }
      if (n !== request.current) return;
      folders.current.set(hostKey, answer.path);
      setFolder(answer.path);
      setPathText(answer.path);
      setEntries(answer.entries);
    } catch (e) {
      if (n !== request.current) return;
      setEntries(null);
      setError(errorText(e));
    } finally {
      if (n === request.current) setLoading(false);
    }
  };
  const listRef = useRef(list);
  listRef.current = list;

  useEffect(() => {
    if (!open || !shown) return;
    // Nothing of the host shown before may be acted on while this one's folder is read.
    setEntries(null);
    setFolder(null);
    void listRef.current();
  }, [open, shown, host.key]);

  useEffect(() => {
    if (open) return;
    for (const hostKey of [...connections.current.keys()]) forget(hostKey);
    request.current += 1;
    setEntries(null);
    setFolder(null);
    setError(null);
    setLoading(false);
  }, [open]);

  const connectionOf = useCallback((hostKey: string) => connections.current.get(hostKey), []);
  return { folder, pathText, setPathText, entries, loading, error, connectionOf, list };
}
