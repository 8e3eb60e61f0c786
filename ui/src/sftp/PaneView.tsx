// One side of the SFTP window: its head, tool strip, selection bar, filter line, column heads and rows.
import type { MouseEvent, ReactNode } from 'react';
import { Icon } from '../shared';
import { useTranslate } from '../store';
import { nextSort, type Entry, type SortKey } from './entries';
import { formatDate, formatSize } from './format';
import { InlineInput } from './InlineInput';
import { driveOf, isLocalRoot, localParent, pathLabel, remoteParent } from './paths';
import type { Side } from './sides';
import type { SftpWindowState } from './useSftpWindow';

interface PaneProps {
  w: SftpWindowState;
  side: Side;
}

// The local pane takes its share of the width, less half the divider; the remote one the rest.
const paneWidth = (w: SftpWindowState, side: Side) => (side === 'local' ? { flex: 'none', width: `calc(${w.layout.split}% - 3px)` } : undefined);

/** Whether the side's entries may be sent to the other side now. */
export function canTransferFrom(w: SftpWindowState, side: Side): boolean {
  return w.connection !== null && !w.busy && (side === 'local' || w.panes.local.path !== '');
}

function Toolbar({ w, side }: PaneProps) {
  const t = useTranslate();
  const pane = w.panes[side];
  const local = side === 'local';
  const known = local ? pane.path !== '' : w.connection !== null;
  const atRoot = local ? pane.path === '' || isLocalRoot(pane.path) : w.connection === null || pane.path === '/';
  const canChange = local ? known : known && !w.busy;
  const go = (path: string) => void w.list(side, path);
  return (
    <div className="sftp-toolbar">
      <button type="button" className="icon-btn" disabled={atRoot} title={`${t('sftp.up')} (Backspace)`} onClick={() => go(local ? localParent(pane.path) : remoteParent(pane.path))}>
        ↑
      </button>
      {local && w.special && (
        <button type="button" className="icon-btn" title={t('sftp.homeBtn')} onClick={() => go(w.special!.home)}>
          <Icon name="home" size={14} />
        </button>
      )}
      {local && w.special?.desktop && (
        <button type="button" className="icon-btn" title={t('sftp.desktopBtn')} onClick={() => go(w.special!.desktop!)}>
          <Icon name="monitor" size={14} />
        </button>
      )}
      {local && w.special?.downloads && (
        <button type="button" className="icon-btn" title={t('sftp.downloadsBtn')} onClick={() => go(w.special!.downloads!)}>
          <Icon name="download" size={14} />
        </button>
      )}
      <button type="button" className="icon-btn" disabled={!canChange} title={`${t('sftp.refresh')} (F5)`} onClick={() => void w.refresh(side)}>
        ⟳
      </button>
      <button type="button" className="icon-btn" disabled={!canChange} title={t('sftp.newFolder')} onClick={() => w.startFolder(side, true)}>
        {t('sftp.newFolder')}
      </button>
      {w.editingPath === side ? (
        <InlineInput className="sftp-path-edit" initial={pathLabel(pane.path)} commitOnLeave={false} onCommit={(text) => w.goTo(side, text)} onDiscard={() => w.editPath(null)} />
      ) : (
        <span className="sftp-path clickable" title={pathLabel(pane.path)} onClick={() => w.editPath(side)}>
          <bdi dir="ltr">{pathLabel(pane.path)}</bdi>
        </span>
      )}
    </div>
  );
}

function SelectionBar({ w, side }: PaneProps) {
  const t = useTranslate();
  const paths = [...w.panes[side].selection.paths];
  const local = side === 'local';
  return (
    <div className="sftp-selbar">
      <span className="selbar-count">{t('sftp.selCount', { n: paths.length })}</span>
      <button type="button" className="btn primary" disabled={!canTransferFrom(w, side)} onClick={() => void w.transfer(side, paths)}>
        {local ? `→ ${t('sftp.toRemote')}` : `← ${t('sftp.downloadHere')}`}
      </button>
      <button type="button" className="btn danger" onClick={() => void w.remove(side, paths)}>
        <span className="marked">
          <Icon name="trash" size={13} />
          {local ? t('sftp.trash') : t('sftp.delete')}
        </span>
      </button>
      <button type="button" className="btn" onClick={() => w.clearSelection(side)}>
        {t('sftp.clearSel')}
      </button>
    </div>
  );
}

function FilterLine({ w, side }: PaneProps) {
  const t = useTranslate();
  const filter = w.panes[side].filter;
  return (
    <div className="sftp-filter">
      <input className="sftp-filter-input" value={filter} placeholder={t('sftp.filter')} spellCheck={false} onChange={(e) => w.setFilter(side, e.target.value)} />
      {filter !== '' && (
        <button type="button" className="icon-btn" title={t('sftp.filterClear')} onClick={() => w.setFilter(side, '')}>
          ×
        </button>
      )}
      <button type="button" className={`icon-btn${w.showHidden ? ' on' : ''}`} title={t('sftp.hidden')} aria-pressed={w.showHidden} onClick={w.toggleHidden}>
        .*
      </button>
    </div>
  );
}

function ColumnHeads({ w, side }: PaneProps) {
  const t = useTranslate();
  const sort = w.panes[side].sort;
  const head = (key: SortKey, label: string, cls: string) => (
    <span className={`sftp-col ${cls}${sort.key === key ? ' on' : ''}`} onClick={() => w.setSort(side, nextSort(sort, key))}>
      {label + (sort.key === key ? (sort.ascending ? ' ↑' : ' ↓') : '')}
    </span>
  );
  return (
    <div className="sftp-cols">
      {head('name', t('sftp.colName'), 'c-name')}
      <span className="col-rz" onPointerDown={w.layout.startColumnDrag('size')} />
      {head('size', t('sftp.colSize'), 'c-size')}
      <span className="col-rz" onPointerDown={w.layout.startColumnDrag('mtime')} />
      {head('mtime', t('sftp.colMtime'), 'c-date')}
      <span className="sftp-col c-actions" />
    </div>
  );
}

interface RowProps extends PaneProps {
  entry: Entry;
  index: number;
}

function RowActions({ w, side, entry }: RowProps) {
  const t = useTranslate();
  const button = (label: ReactNode, title: string, cls: string, run: () => void, disabled = false) => (
    <button
      type="button"
      className={cls}
      title={title}
      disabled={disabled}
      onClick={(ev) => {
        ev.stopPropagation();
        run();
      }}
      onDoubleClick={(ev) => ev.stopPropagation()}
    >
      {label}
    </button>
  );
  const send = () => void w.transfer(side, [entry.path]);
  if (side === 'local') {
    return (
      <span className="sftp-actions">
        {button('→', t('sftp.toRemote'), 'icon', send, !canTransferFrom(w, side))}
        {button(<Icon name="trash" size={13} />, t('sftp.trash'), 'icon danger', () => void w.remove(side, [entry.path]))}
      </span>
    );
  }
  return (
    <span className="sftp-actions">
      {!entry.isDir && button('✎', t('sftp.edit'), 'icon', () => void w.edit(entry))}
      {button('←', t('sftp.downloadHere'), 'icon', send, !canTransferFrom(w, side))}
      {button(<Icon name="trash" size={13} />, t('sftp.delete'), 'icon danger', () => void w.remove(side, [entry.path]))}
    </span>
  );
}

function Row(props: RowProps) {
  const { w, side, entry, index } = props;
  const selected = w.panes[side].selection.paths.has(entry.path);
  const renaming = w.renaming?.side === side && w.renaming.path === entry.path;
  const onClick = (ev: MouseEvent) => {
    ev.stopPropagation();
    if (w.rowDrag.endsDrag()) return;
    w.click(side, index, { shift: ev.shiftKey, ctrl: ev.ctrlKey || ev.metaKey });
  };
  const onDoubleClick = () => {
    if (entry.isDir) void w.list(side, entry.path);
    else if (canTransferFrom(w, side)) void w.transfer(side, [entry.path]);
  };
  return (
    <div
      className={`sftp-row${selected ? ' selected' : ''}`}
      onPointerDown={w.rowDrag.pressRow(side, entry.path)}
      onClick={onClick}
      onDoubleClick={onDoubleClick}
      onContextMenu={(ev) => {
        ev.preventDefault();
        ev.stopPropagation();
        w.openRowMenu(side, index, { x: ev.clientX, y: ev.clientY });
      }}
    >
      <span className={`sftp-icon ${entry.isDir ? 'dir' : 'file'}`}><Icon name={entry.isDir ? 'folder' : 'file'} size={14} /></span>
      {renaming ? (
        <InlineInput
          className="sftp-rename"
          initial={entry.name}
          commitOnLeave
          onCommit={(text) => void w.rename(side, entry.path, text)}
          onDiscard={() => w.startRename(null)}
        />
      ) : (
        <span className={`sftp-name${entry.isDir ? ' dir' : ''}`}>{entry.name}</span>
      )}
      <span className="sftp-size">{entry.isDir ? '' : formatSize(entry.size)}</span>
      <span className="sftp-mtime">{formatDate(entry.mtime)}</span>
      <RowActions {...props} />
    </div>
  );
}

/** What an empty local list says: nothing while its folder is still unknown. */
function localEmptyText(path: string, entries: number, t: ReturnType<typeof useTranslate>): string {
  if (path === '') return '';
  return entries === 0 ? t('sftp.emptyFolder') : t('sftp.allHidden');
}

export function PaneView({ w, side }: PaneProps) {
  const t = useTranslate();
  const pane = w.panes[side];
  const rows = w.shown(side);
  const title = side === 'local' ? t('sftp.localPane') : (w.serverName ?? t('sftp.remotePane'));
  const hasSelection = pane.selection.paths.size > 0;
  const drag = w.rowDrag.drag;
  const target = drag !== null && drag.from !== side && drag.over === side;
  return (
    <section className={`sftp-pane ${side}${target ? ' drag-target' : ''}`} data-testid={`sftp-pane-${side}`} style={paneWidth(w, side)} onMouseDown={() => w.setActive(side)}>
      <div className="sftp-pane-head">
        <span className="sftp-pane-title marked">
          <Icon name={side === 'local' ? 'laptop' : 'globe'} size={14} />
          {title}
        </span>
        {side === 'local' && w.drives.length > 1 && (
          <select className="sftp-drive" value={driveOf(pane.path, w.drives)} onChange={(e) => void w.list('local', e.target.value)}>
            {w.drives.map((d) => (
              <option key={d} value={d}>
                {d}
              </option>
            ))}
          </select>
        )}
      </div>
      <Toolbar w={w} side={side} />
      {hasSelection && <SelectionBar w={w} side={side} />}
      <FilterLine w={w} side={side} />
      <ColumnHeads w={w} side={side} />
      <div
        className={`sftp-list${hasSelection ? ' has-sel' : ''}`}
        onClick={() => {
          if (!w.rowDrag.endsDrag()) w.clearSelection(side);
        }}
        onContextMenu={(ev) => {
          ev.preventDefault();
          w.openListMenu(side, { x: ev.clientX, y: ev.clientY });
        }}
      >
        {pane.creating && (
          <InlineInput
            className="sftp-newdir"
            placeholder={t('sftp.newFolderPrompt')}
            commitOnLeave={false}
            onCommit={(text) => void w.makeFolder(side, text)}
            onDiscard={() => w.startFolder(side, false)}
          />
        )}
        {rows.length === 0 && <div className="sftp-empty">{side === 'local' ? localEmptyText(pane.path, pane.entries.length, t) : w.status}</div>}
        {rows.map((entry, index) => (
          <Row key={entry.path} w={w} side={side} entry={entry} index={index} />
        ))}
      </div>
    </section>
  );
}
