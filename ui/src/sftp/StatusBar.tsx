// The foot of the SFTP window: the file under way with its progress and Cancel, else the last
// status; the transfers button; and above it, when open, the transfer log.
import { useEffect, useRef } from 'react';
import { useTranslate } from '../store';
import { formatSize } from './format';
import type { LogRow } from './transferLog';
import type { SftpWindowState } from './useSftpWindow';

const share = (done: number, total: number) => (total > 0 ? Math.min(100, Math.round((done / total) * 100)) : 0);

function ProgressLine({ w }: { w: SftpWindowState }) {
  const t = useTranslate();
  const p = w.progress!;
  const pct = share(p.done, p.total);
  const text =
    (w.position && w.position.count > 1 ? `[${w.position.index}/${w.position.count}] ` : '') +
    p.name +
    (p.count > 1 ? ` (${p.index}/${p.count})` : '') +
    ` — ${formatSize(p.done)}` +
    (p.total > 0 ? ` / ${formatSize(p.total)}` : '') +
    (w.speed > 0 ? ` · ${formatSize(Math.round(w.speed))}/s` : '');
  return (
    <>
      <span className="sftp-status-text">{text}</span>
      <span className="sftp-prog">
        <span className="sftp-prog-fill" style={{ width: `${pct}%` }} />
      </span>
      <span className="sftp-prog-pct">{pct}%</span>
      <button type="button" className="btn sftp-cancel" onClick={w.cancel}>
        {t('sftp.cancel')}
      </button>
    </>
  );
}

function rowSize(r: LogRow): string {
  if (r.status === 'run' && r.total > 0) return `${formatSize(r.done)} / ${formatSize(r.total)}`;
  return formatSize(r.total > 0 ? r.total : r.done);
}

function rowState(r: LogRow): string {
  if (r.status === 'ok') return '✔';
  if (r.status === 'err') return '✖';
  return r.total > 0 ? `${share(r.done, r.total)}%` : '…';
}

function TransferPanel({ w }: { w: SftpWindowState }) {
  const t = useTranslate();
  const list = useRef<HTMLDivElement>(null);
  // The newest rows are the ones being watched.
  useEffect(() => {
    const el = list.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [w.log]);
  return (
    <div className="sftp-xfers" data-testid="sftp-xfers">
      <div className="sftp-xfers-head">
        <span>{t('sftp.details')}</span>
        <button type="button" className="btn" onClick={w.clearLog}>
          {t('sftp.clear')}
        </button>
      </div>
      <div className="sftp-xfers-list" ref={list}>
        {w.log.length === 0 && <div className="sftp-empty">{t('sftp.noTransfers')}</div>}
        {w.log.map((r) => (
          <div key={r.seq} className={`sftp-xfer-row ${r.status}`}>
            <span className={`xfer-dir ${r.dir}`}>{r.dir === 'up' ? '↑' : '↓'}</span>
            <span className="xfer-name" title={r.error || r.name}>
              {r.name}
            </span>
            {r.status === 'err' && <span className="xfer-err">{r.error}</span>}
            {r.status === 'ok' && r.note && <span className="xfer-note">{r.note}</span>}
            <span className="xfer-size">{rowSize(r)}</span>
            <span className="xfer-state">{rowState(r)}</span>
          </div>
        ))}
      </div>
    </div>
  );
}

export function StatusBar({ w }: { w: SftpWindowState }) {
  const t = useTranslate();
  const toggle = ['sftp-xfer-toggle', w.busy ? 'live' : '', w.panelOpen ? 'on' : ''].filter(Boolean).join(' ');
  return (
    <>
      {w.panelOpen && <TransferPanel w={w} />}
      <div className="sftp-statusbar" data-testid="sftp-status">
        {w.busy && w.progress ? (
          <ProgressLine w={w} />
        ) : (
          <>
            <span className="sftp-status-text">{w.status}</span>
            <span className="sftp-status-hint">{t('sftp.dropHint')}</span>
          </>
        )}
        <button type="button" className={toggle} title={t('sftp.details')} onClick={w.togglePanel}>
          ⇅{w.log.length > 0 ? ` ${w.log.length}` : ''}
        </button>
      </div>
    </>
  );
}
