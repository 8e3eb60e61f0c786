// The window's own connection to its server (with the host-key question once), the server's
// name, and the local side's drives and folders; the connection ends with the window.
import { useEffect, useState, type RefObject } from 'react';
import { backend, listen, plugin, type Json } from '../bridge';
import { confirmDialog } from '../overlays';
import { parseUnknownHostKey } from './hostKey';
import type { SpecialDirs } from './sides';
import { errorText, t } from './windowText';

const textOrNull = (v: unknown) => (typeof v === 'string' && v !== '' ? v : null);

export interface ConnectionInput {
  serverId: string;
  connectionRef: RefObject<string | null>;
  listRemote(path: string): Promise<void>;
  listLocal(path: string): Promise<void>;
  fail(e: unknown): void;
}

export function useConnection({ serverId, connectionRef, listRemote, listLocal, fail }: ConnectionInput) {
  const [connection, setConnection] = useState<string | null>(null);
  const [serverName, setServerName] = useState<string | null>(null);
  const [drives, setDrives] = useState<string[]>([]);
  const [special, setSpecial] = useState<SpecialDirs | null>(null);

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
  }, [serverId, connectionRef, fail, listLocal, listRemote]);

  return { connection, serverName, drives, special };
}
