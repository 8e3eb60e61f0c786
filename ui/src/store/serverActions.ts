// Saved servers, their folders and order, and pinned entries.
import type { Server } from '../model';
import type { ActionKit } from './actionKit';
import { readStored, writeStored } from './prefs';
import { reorder } from './reorder';

export interface ServerActions {
  upsertServer(server: Server, secret?: string): Promise<void>;
  removeServer(id: string): Promise<void>;
  assignFolder(id: string, folder: string | null): Promise<void>;
  createFolder(name: string): Promise<void>;
  renameFolder(oldName: string, newName: string): Promise<void>;
  deleteFolder(name: string): Promise<void>;
  moveFolder(name: string, target: string, after: boolean): void;
  moveServer(id: string, targetId: string, after: boolean): void;
  persistFolderOrder(): Promise<void>;
  persistServerOrder(): Promise<void>;
  togglePin(key: string): Promise<void>;
}

export function createServerActions({ set, get, invoke, ignore, saveFailed }: ActionKit): ServerActions {
  const saveServer = (server: Server) => invoke('save_server', { server });

  return {
    async upsertServer(server, secret) {
      const saved = (await saveServer(server)) as Server;
      if (secret) {
        await invoke('set_secret', { serverId: saved.id, secret });
      } else {
        const src = get().secretCopySrc;
        if (server.id === '' && src) await invoke('copy_secret', { fromId: src, toId: saved.id }).catch(ignore);
      }
      await get().loadConfig();
    },
    async removeServer(id) {
      await invoke('delete_server', { id });
      await get().loadConfig();
    },
    async assignFolder(id, folder) {
      const entry = get().servers.find((s) => s.id === id);
      if (!entry || (entry.folder ?? null) === folder) return;
      const moved = { ...entry, folder };
      set((s) => ({ servers: s.servers.map((x) => (x.id === id ? moved : x)) }));
      await saveServer(moved).catch(saveFailed('assignFolder'));
    },
    async createFolder(name) {
      const n = name.trim();
      if (!n || get().folders.includes(n)) return;
      const folders = [...get().folders, n];
      set({ folders });
      await invoke('save_folders', { folders }).catch(saveFailed('createFolder'));
    },
    async renameFolder(oldName, newName) {
      const n = newName.trim();
      const { folders, servers } = get();
      if (!n || n === oldName || folders.includes(n)) return;
      const collapsed = readStored('quorvane.collapsedFolders');
      if (collapsed !== null) {
        try {
          const names: unknown = JSON.parse(collapsed);
          if (Array.isArray(names) && names.includes(oldName)) {
            writeStored('quorvane.collapsedFolders', JSON.stringify(names.map((x) => (x === oldName ? n : x))));
          }
        } catch {
          // an unreadable list is left as it is
        }
      }
      const nextFolders = folders.map((f) => (f === oldName ? n : f));
      const nextServers = servers.map((s) => (s.folder === oldName ? { ...s, folder: n } : s));
      set({ folders: nextFolders, servers: nextServers });
      try {
        await invoke('save_folders', { folders: nextFolders });
        for (const s of nextServers) if (s.folder === n) await saveServer(s);
      } catch (e) {
        saveFailed('renameFolder')(e);
      }
    },
    async deleteFolder(name) {
      const { folders, servers } = get();
      const nextFolders = folders.filter((f) => f !== name);
      const freed: Server[] = [];
      const nextServers = servers.map((s) => {
        if (s.folder !== name) return s;
        const u = { ...s, folder: null };
        freed.push(u);
        return u;
      });
      set({ folders: nextFolders, servers: nextServers });
      try {
        await invoke('save_folders', { folders: nextFolders });
        for (const s of freed) await saveServer(s);
      } catch (e) {
        saveFailed('deleteFolder')(e);
      }
    },
    moveFolder(name, target, after) {
      const folders = get().folders;
      const next = reorder(folders, name, target, after, (f) => f);
      if (next !== folders) set({ folders: next });
    },
    moveServer(id, targetId, after) {
      const servers = get().servers;
      const next = reorder(servers, id, targetId, after, (s) => s.id);
      if (next !== servers) set({ servers: next });
    },
    async persistFolderOrder() {
      await invoke('save_folders', { folders: get().folders }).catch(saveFailed('saveFolders'));
    },
    async persistServerOrder() {
      await invoke('save_server_order', { ids: get().servers.map((s) => s.id) }).catch(saveFailed('saveServerOrder'));
    },
    async togglePin(key) {
      const pinned = get().settings?.pinnedServers ?? [];
      const next = pinned.includes(key) ? pinned.filter((k) => k !== key) : [...pinned, key];
      await get().updateSettings({ pinnedServers: next });
    },
  };
}
