// The SFTP window of one saved server: this computer on the left, the server on the right.
import { translate } from '../i18n';
import './sftp.css';
import { useStore } from '../store';
import { nextSort, shownEntries, type Entry } from './entries';
import { formatDate, formatSize } from './format';
import { isLocalRoot, localParent, remoteParent } from './paths';
import { useSftpWindow, type Pane, type Side } from './useSftpWindow';

interface PaneProps {
  side: Side;
  title: string;
  pane: Pane;
  canTransfer: boolean;
  emptyText: string;
  onOpen(entry: Entry): void;
  onUp(): void;
  onSelect(path: string, toggle: boolean): void;
  onTransfer(paths: string[]): void;
  onSort(key: 'name' | 'size' | 'mtime'): void;
  /** The remote pane's row buttons; the local pane has none yet. */
  onEdit?(entry: Entry): void;
  onDelete?(paths: string[]): void;
}

function PaneView({ side, title, pane, canTransfer, emptyText, onOpen, onUp, onSelect, onTransfer, onSort, onEdit, onDelete }: PaneProps) {
  const locale = useStore((s) => s.locale);
  const t = (key: string, values?: Record<string, string | number>) => translate(locale, key, values);
  const rows = shownEntries(pane.entries, pane.view);
  const arrow = (key: string) => (pane.view.sort.key === key ? (pane.view.sort.ascending ? ' ↑' : ' ↓') : '');
  const atRoot = side === 'local' ? isLocalRoot(pane.path) || pane.path === '' : pane.path === '/';
  return (
    <section className={`sftp-pane ${side}`} data-testid={`sftp-pane-${side}`}>
      <div className="sftp-pane-head">
        <span className="sftp-pane-title">{title}</span>
      </div>
      <div className="sftp-toolbar">
        <button type="button" className="icon-btn" disabled={atRoot} title={t('sftp.up')} onClick={onUp}>
          ↑
        </button>
        <span className="sftp-path" title={pane.path}>
          {pane.path}
        </span>
      </div>
      {pane.selection.size > 0 && (
        <div className="sftp-selbar">
          <span className="selbar-count">{t('sftp.selCount', { n: pane.selection.size })}</span>
          <button type="button" className="btn primary" disabled={!canTransfer} onClick={() => onTransfer([...pane.selection])}>
            {side === 'local' ? `→ ${t('sftp.toRemote')}` : `← ${t('sftp.downloadHere')}`}
          </button>
        </div>
      )}
      <div className="sftp-cols">
        <span className="sftp-col c-name" onClick={() => onSort('name')}>
          {t('sftp.colName') + arrow('name')}
        </span>
        <span className="sftp-col c-size" onClick={() => onSort('size')}>
          {t('sftp.colSize') + arrow('size')}
        </span>
        <span className="sftp-col c-date" onClick={() => onSort('mtime')}>
          {t('sftp.colMtime') + arrow('mtime')}
        </span>
      </div>
      <div className={`sftp-list${pane.selection.size > 0 ? ' has-sel' : ''}`}>
        {rows.length === 0 && <div className="sftp-empty">{emptyText}</div>}
        {rows.map((e) => (
          <div
            key={e.path}
            className={`sftp-row${pane.selection.has(e.path) ? ' selected' : ''}`}
            onClick={(ev) => onSelect(e.path, ev.ctrlKey || ev.metaKey)}
            onDoubleClick={() => (e.isDir ? onOpen(e) : canTransfer && onTransfer([e.path]))}
          >
            <span className={`sftp-icon ${e.isDir ? 'dir' : 'file'}`}>{e.isDir ? '📁' : '📄'}</span>
            <span className={`sftp-name${e.isDir ? ' dir' : ''}`}>{e.name}</span>
            <span className="sftp-size">{e.isDir ? '' : formatSize(e.size)}</span>
            <span className="sftp-mtime">{formatDate(e.mtime)}</span>
            <span className="sftp-actions">
              {onEdit && !e.isDir && (
                <button type="button" className="icon" title={t('sftp.edit')} onClick={(ev) => (ev.stopPropagation(), onEdit(e))}>
                  ✎
                </button>
              )}
              {onDelete && (
                <button type="button" className="icon danger" title={t('sftp.delete')} onClick={(ev) => (ev.stopPropagation(), onDelete([e.path]))}>
                  🗑
                </button>
              )}
            </span>
          </div>
        ))}
      </div>
    </section>
  );
}

export function SftpWindow({ serverId }: { serverId: string }) {
  const w = useSftpWindow(serverId);
  const locale = useStore((s) => s.locale);
  const t = (key: string, values?: Record<string, string | number>) => translate(locale, key, values);
  const canTransfer = w.connection !== null && !w.busy;
  const pct = w.progress && w.progress.total > 0 ? Math.min(100, Math.round((w.progress.done / w.progress.total) * 100)) : 0;
  const sortBy = (side: Side) => (key: 'name' | 'size' | 'mtime') =>
    w.setView(side, { ...w.panes[side].view, sort: nextSort(w.panes[side].view.sort, key) });
  return (
    <div className="sftp-window" data-testid="sftp-window">
      <div className="sftp-dual">
        <PaneView
          side="local"
          title={`💻 ${t('sftp.localPane')}`}
          pane={w.panes.local}
          canTransfer={canTransfer}
          emptyText={w.panes.local.path}
          onOpen={(e) => void w.listLocal(e.path)}
          onUp={() => void w.listLocal(localParent(w.panes.local.path))}
          onSelect={(path, toggle) => w.select('local', path, toggle)}
          onTransfer={(paths) => void w.transfer('local', paths)}
          onSort={sortBy('local')}
        />
        <div className="sftp-divider" />
        <PaneView
          side="remote"
          title={`🌐 ${w.serverName ?? t('sftp.remotePane')}`}
          pane={w.panes.remote}
          canTransfer={canTransfer && w.panes.local.path !== ''}
          emptyText={w.status}
          onOpen={(e) => void w.listRemote(e.path)}
          onUp={() => void w.listRemote(remoteParent(w.panes.remote.path))}
          onSelect={(path, toggle) => w.select('remote', path, toggle)}
          onTransfer={(paths) => void w.transfer('remote', paths)}
          onSort={sortBy('remote')}
          onEdit={(e) => void w.edit(e)}
          onDelete={(paths) => void w.removeRemote(paths)}
        />
      </div>
      <div className="sftp-statusbar" data-testid="sftp-status">
        {w.busy && w.progress ? (
          <>
            <span className="sftp-status-text">
              {w.progress.name}
              {w.progress.total > 0 ? ` — ${formatSize(w.progress.done)} / ${formatSize(w.progress.total)}` : ''}
            </span>
            <span className="sftp-prog">
              <span className="sftp-prog-fill" style={{ width: `${pct}%` }} />
            </span>
            <span className="sftp-prog-pct">{pct}%</span>
            <button type="button" className="btn sftp-cancel" onClick={w.cancel}>
              {t('sftp.cancel')}
            </button>
          </>
        ) : (
          <>
            <span className="sftp-status-text">{w.status}</span>
            <span className="sftp-status-hint">{t('sftp.dropHint')}</span>
          </>
        )}
      </div>
    </div>
  );
}
