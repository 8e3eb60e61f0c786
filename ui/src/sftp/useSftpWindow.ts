// The SFTP window's state and what it does: its own connection, the two panes' listings, and the
// transfer batches with their progress. The view only reads this and calls its actions.
import { useRef, useState } from 'react';
import type { Side } from './sides';
import { useConnection } from './useConnection';
import { useDesktopDrop } from './useDesktopDrop';
import { useEditInPlace } from './useEditInPlace';
import { useFileOps } from './useFileOps';
import { useListing } from './useListing';
import { usePaneLayout } from './usePaneLayout';
import { usePanes } from './usePanes';
import { useRowDrag } from './useRowDrag';
import { useSftpMenu } from './useSftpMenu';
import { useTransferFeed } from './useTransferFeed';
import { useTransfers } from './useTransfers';
import { useWindowStatus } from './useWindowStatus';

export function useSftpWindow(serverId: string) {
  const { status, setStatus, busy, busyRef, setBusy, fail } = useWindowStatus();
  const panes = usePanes();
  const { panesRef, setPane, shown } = panes;
  const [active, setActive] = useState<Side>('remote');
  const [panelOpen, setPanelOpen] = useState(false);
  const connectionRef = useRef<string | null>(null);
  const batchRunning = useRef(false);
  const feed = useTransferFeed(connectionRef);
  const layout = usePaneLayout();
  const { endBatch } = feed;

  const listing = useListing({ connectionRef, batchRunning, panesRef, setPane, setStatus, setBusy, fail });
  const { listRemote, listLocal, refresh } = listing;
  // Opening: the connection (with the host-key question once), the server's name, the local side.
  const { connection, serverName, drives, special } = useConnection({ serverId, connectionRef, listRemote, listLocal, fail });
  const { position, transfer, uploadDropped, cancel } = useTransfers({
    connectionRef,
    batchRunning,
    busyRef,
    panesRef,
    refresh,
    setStatus,
    setBusy,
    endBatch,
  });
  const edit = useEditInPlace({ connectionRef, panesRef, listRemote, setStatus, fail });
  const files = useFileOps({ connectionRef, panesRef, setPane, listRemote, listLocal, refresh, setStatus, fail });
  const menu = useSftpMenu({ panesRef, setPane, shown });

  const rowDrag = useRowDrag(
    (side, path) => {
      const selected = panesRef.current[side].selection.paths;
      return selected.has(path) ? [...selected] : [path];
    },
    (from, paths) => void transfer(from, paths),
  );
  const dropHover = useDesktopDrop((paths) => void uploadDropped(paths));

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
    panes: panes.panes,
    showHidden: panes.showHidden,
    drives,
    special,
    renaming: files.renaming,
    shown,
    list: listing.list,
    refresh,
    editingPath: listing.editingPath,
    editPath: listing.setEditingPath,
    goTo: listing.goTo,
    transfer,
    rowDrag,
    dropHover,
    cancel,
    click: panes.click,
    clearSelection: panes.clearSelection,
    selectAll: panes.selectAll,
    menu: menu.menu,
    openRowMenu: menu.openRowMenu,
    openListMenu: menu.openListMenu,
    closeMenu: menu.closeMenu,
    copyPaths: files.copyPaths,
    reveal: files.reveal,
    active,
    setActive,
    setFilter: panes.setFilter,
    toggleHidden: panes.toggleHidden,
    setSort: panes.setSort,
    startFolder: panes.startFolder,
    makeFolder: files.makeFolder,
    startRename: files.startRename,
    rename: files.rename,
    edit,
    remove: files.remove,
  };
}

export type SftpWindowState = ReturnType<typeof useSftpWindow>;
