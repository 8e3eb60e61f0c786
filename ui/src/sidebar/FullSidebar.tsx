import { useMemo, useRef, useState } from 'react';
import { startDragging } from '../window';
import { call } from '../bridge';
import { BRIDGE_SCRIPT } from '../coord';
import type { Server } from '../model';
import { Icon, resizeHandle, useReorder, useReorderAnimation, type Point } from '../shared';
import { newLocalEntry, useStore, useTranslate } from '../store';
import { readCollapsed, writeCollapsed } from './collapsed';
import { confirmDelete, confirmDeleteGroup, importSshConfig, installBridge, type SidebarEnv } from './commands';
import { duplicateEntry, entryStatuses, IDLE_STATUS, listView, quickConnectEntry, quickConnectTarget } from './entries';
import { GroupHead, NameInput } from './GroupHead';
import { ServerRow } from './ServerRow';
import { EntryMenu, GroupMenu, ListMenu } from './SidebarMenus';

type OpenMenu =
  | { kind: 'entry'; at: Point; id: string }
  | { kind: 'list'; at: Point }
  | { kind: 'group'; at: Point; name: string };

const GROUP_PREFIX = 'grp:';

// Counts the quick connects of the page's life, so each builds an entry of its own.
let quickConnects = 0;

export function FullSidebar({ overlay = false }: { overlay?: boolean }) {
  const t = useTranslate();
  const servers = useStore((s) => s.servers);
  const folders = useStore((s) => s.folders);
  const tabs = useStore((s) => s.tabs);
  const width = useStore((s) => s.sidebarWidth);
  const autoHide = useStore((s) => s.autoHide);
  const pinnedServers = useStore((s) => s.settings?.pinnedServers);
  const customTitlebar = useStore((s) => s.settings?.customTitlebar !== false);
  const [query, setQuery] = useState('');
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const [creating, setCreating] = useState(false);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [collapsed, setCollapsed] = useState(readCollapsed);
  const listRef = useRef<HTMLDivElement>(null);
  useReorderAnimation(listRef);

  const s = () => useStore.getState();
  const env: SidebarEnv = { invoke: call, store: s, t };
  const statuses = useMemo(() => entryStatuses(tabs), [tabs]);
  const view = useMemo(() => listView(servers, folders, query), [servers, folders, query]);
  const quick = quickConnectTarget(query);
  const searching = query.trim() !== '';
  const pinned = pinnedServers ?? [];

  const groupOf = (id: string) => servers.find((x) => x.id === id)?.folder ?? null;
  const connect = (entry: Server) => void s().connectEntry(entry);
  const byId = (id: string) => servers.find((x) => x.id === id);

  // The click count of the last press in the list, which the tap that follows it does not carry.
  const pressCount = useRef(0);
  const rows = useReorder({
    axis: 'y',
    enabled: () => !searching,
    canMove: (a, b) => !b.startsWith(GROUP_PREFIX) && byId(b) !== undefined && groupOf(a) === groupOf(b),
    onMove: (a, b, after) => s().moveServer(a, b, after),
    onCommit: (id, zone) => {
      void (async () => {
        if (zone !== null) await s().assignFolder(id, zone);
        await s().persistServerOrder();
      })();
    },
    onTap: (id) => {
      // One click connects; the second click of a double click is not another connect.
      if (pressCount.current > 1) return;
      const entry = byId(id);
      if (entry) connect(entry);
    },
  });
  const groups = useReorder({
    axis: 'y',
    enabled: () => !searching,
    canMove: (_a, b) => b.startsWith(GROUP_PREFIX),
    onMove: (a, b, after) => s().moveFolder(a.slice(GROUP_PREFIX.length), b.slice(GROUP_PREFIX.length), after),
    onCommit: () => void s().persistFolderOrder(),
  });

  const setMarks = (next: Set<string>) => {
    setCollapsed(next);
    writeCollapsed(next);
  };
  const toggleGroup = (name: string) => {
    const next = new Set(collapsed);
    if (next.has(name)) next.delete(name);
    else next.add(name);
    setMarks(next);
  };

  const editNew = () => s().openEditor(null);
  const entryMenuActions = (entry: Server) => ({
    connect: () => connect(entry),
    files: () => void s().openSftp(entry),
    installBridge: () => void installBridge(env, entry, BRIDGE_SCRIPT),
    togglePin: () => void s().togglePin(entry.id),
    edit: () => s().openEditor(entry),
    duplicate: () => s().openEditor(duplicateEntry(entry, t('server.copySuffix')), { copySecretFrom: entry.id }),
    moveTo: (group: string | null) => void s().assignFolder(entry.id, group),
    remove: () => void confirmDelete(env, entry),
  });

  const row = (entry: Server) => (
    <ServerRow
      key={entry.id}
      entry={entry}
      status={statuses.get(entry.id) ?? IDLE_STATUS}
      pinned={pinned.includes(entry.id)}
      dragging={rows.dragId === entry.id}
      dragProps={rows.startProps(entry.id)}
      onFiles={() => void s().openSftp(entry)}
      onEdit={() => s().openEditor(entry)}
      onDelete={() => void confirmDelete(env, entry)}
      onMenu={(x, y) => setMenu({ kind: 'entry', at: { x, y }, id: entry.id })}
    />
  );

  const commitRename = async (oldName: string, value: string | null) => {
    setRenaming(null);
    if (value === null) return;
    await s().renameFolder(oldName, value);
    // The store carries the collapsed mark over to the new name.
    setCollapsed(readCollapsed());
  };

  const showEmpty = view.count === 0 && !quick && view.groups.length === 0 && !creating;
  const menuEntry = menu?.kind === 'entry' ? byId(menu.id) : undefined;
  const classes = ['sidebar', 'tui'];
  if (overlay) classes.push('overlay');

  return (
    <aside className={classes.join(' ')} style={{ width }} data-testid="sidebar">
      <div
        className="tui-head"
        onPointerDown={(e) => {
          if (overlay || !customTitlebar || e.button !== 0 || e.target !== e.currentTarget) return;
          e.preventDefault();
          void startDragging();
        }}
      >
        <span className="tui-brand">
          <span className="caret">▎</span>QUORVANE
        </span>
        <span className="tui-bar" />
        <button
          type="button"
          className={`icon tui-icon${autoHide ? ' active' : ''}`}
          title={t('sidebar.autoHide')}
          onClick={() => s().toggleAutoHide()}
        >
          ⇲
        </button>
        <button type="button" className="icon tui-icon" title={t('sidebar.collapse')} onClick={() => s().setSidebarMode('rail')}>
          <Icon name="panelLeft" />
        </button>
      </div>
      <label className="tui-search">
        <span className="tui-sigil">⌕</span>
        <input value={query} placeholder={t('sidebar.search')} onChange={(e) => setQuery(e.target.value)} spellCheck={false} />
      </label>
      <div className="tui-section">
        <span>{t('sidebar.servers')}</span>
        <button type="button" className="icon section-import" title={t('ssh.import')} onClick={() => void importSshConfig(env)}>
          <span className="marked">
            <Icon name="download" size={12} />
            config
          </span>
        </button>
        <span className="tui-count">{view.count}</span>
      </div>
      <div
        ref={listRef}
        className="server-list"
        onMouseDown={(e) => {
          pressCount.current = e.detail;
        }}
        onContextMenu={(e) => {
          e.preventDefault();
          setMenu({ kind: 'list', at: { x: e.clientX, y: e.clientY } });
        }}
      >
        {quick && (
          <div
            className="srow adhoc"
            onClick={() => connect(quickConnectEntry(quick, ++quickConnects))}
            onContextMenu={(e) => e.stopPropagation()}
          >
            <span className="srow-glyph">⚡</span>
            <div className="srow-body">
              <div className="srow-top">
                <span className="srow-name">{t('ssh.quickConnect')}</span>
              </div>
              <div className="srow-host">{`${quick.user}@${quick.host}:${quick.port}`}</div>
            </div>
          </div>
        )}
        {creating && (
          <div className="group-create">
            <NameInput
              className="group-rename"
              initial=""
              placeholder={t('folder.namePlaceholder')}
              onDone={(v) => {
                setCreating(false);
                if (v !== null && v.trim()) void s().createFolder(v);
              }}
            />
          </div>
        )}
        {showEmpty && (
          <div className="empty">
            {t('sidebar.empty')
              .split('\n')
              .map((line) => (
                <div key={line}>{line}</div>
              ))}
          </div>
        )}
        {view.ungrouped.map(row)}
        {view.groups.map((g) => {
          const isCollapsed = !searching && collapsed.has(g.name);
          const dragging = groups.dragId === GROUP_PREFIX + g.name;
          return (
            <div key={`g:${g.name}`} className={`srow-group${dragging ? ' dragging' : ''}`}>
              <GroupHead
                name={g.name}
                count={g.entries.length}
                collapsed={isCollapsed}
                renaming={renaming === g.name}
                dropTarget={rows.dragId !== null && rows.dropZone === g.name}
                dragging={dragging}
                dragProps={groups.startProps(GROUP_PREFIX + g.name)}
                onToggle={() => toggleGroup(g.name)}
                onMenu={(x, y) => setMenu({ kind: 'group', at: { x, y }, name: g.name })}
                onRename={(v) => void commitRename(g.name, v)}
              />
              {!isCollapsed && g.entries.map(row)}
            </div>
          );
        })}
      </div>
      <div className="connect-foot">
        <button type="button" className="btn" onClick={() => s().openShellTab()}>
          {`+ ${t('connect.localShell')}`}
        </button>
        <button type="button" className="btn" onClick={editNew}>
          {t('connect.addServer')}
        </button>
      </div>
      <div className="tui-status">
        <button
          type="button"
          className="icon status-settings"
          title={`${t('common.settings')} (Ctrl+,)`}
          onClick={() => s().toggleSettings()}
        >
          <Icon name="gear" />
          <span className="status-settings-label">{t('common.settings')}</span>
        </button>
      </div>
      {!overlay && <div className="sidebar-resize" onPointerDown={resizeHandle((x) => s().setSidebarWidth(x))} />}
      {menu?.kind === 'entry' && menuEntry && (
        <EntryMenu
          key={`e:${menu.id}:${menu.at.x}:${menu.at.y}`}
          entry={menuEntry}
          at={menu.at}
          pinned={pinned.includes(menuEntry.id)}
          folders={folders}
          actions={entryMenuActions(menuEntry)}
          onClose={() => setMenu(null)}
        />
      )}
      {menu?.kind === 'list' && (
        <ListMenu
          key={`l:${menu.at.x}:${menu.at.y}`}
          at={menu.at}
          onClose={() => setMenu(null)}
          actions={{
            addServer: editNew,
            addLocal: () => s().openEditor(newLocalEntry()),
            newGroup: () => {
              setRenaming(null);
              setCreating(true);
            },
            importConfig: () => void importSshConfig(env),
            localShell: () => s().openShellTab(),
          }}
        />
      )}
      {menu?.kind === 'group' && (
        <GroupMenu
          key={`g:${menu.name}:${menu.at.x}:${menu.at.y}`}
          at={menu.at}
          hasEntries={servers.some((x) => x.folder === menu.name)}
          onClose={() => setMenu(null)}
          actions={{
            connectAll: () => servers.filter((x) => x.folder === menu.name).forEach(connect),
            rename: () => {
              setCreating(false);
              setRenaming(menu.name);
            },
            remove: () => void confirmDeleteGroup(env, menu.name),
            collapseAll: () => setMarks(new Set([...collapsed, ...view.groups.map((g) => g.name)])),
            expandAll: () => setMarks(new Set()),
          }}
        />
      )}
    </aside>
  );
}
