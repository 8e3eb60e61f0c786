// The SFTP window of one saved server: this computer on the left, the server on the right.
import { useRef, type CSSProperties, type MouseEvent } from 'react';
import './sftp.css';
import { useTranslate } from '../store';
import { PaneView } from './PaneView';
import { SftpMenu } from './SftpMenu';
import { StatusBar } from './StatusBar';
import type { RowDrag } from './useRowDrag';
import { useSftpWindow } from './useSftpWindow';
import { useWindowKeys } from './useWindowKeys';

// Follows the pointer a little below and to the right, clear of the row under it.
function DragGhost({ drag }: { drag: RowDrag }) {
  const t = useTranslate();
  return (
    <div className="sftp-ghost" style={{ left: drag.x + 14, top: drag.y + 10 }}>
      {(drag.from === 'local' ? '→ ' : '← ') + t('sftp.dragCount', { n: drag.paths.length })}
    </div>
  );
}

// The browser's own menu belongs only in the fields, where it offers cut and paste.
function suppressBrowserMenu(e: MouseEvent) {
  const target = e.target as HTMLElement;
  if (!(target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement)) e.preventDefault();
}

export function SftpWindow({ serverId }: { serverId: string }) {
  const w = useSftpWindow(serverId);
  const root = useRef<HTMLDivElement>(null);
  const dual = useRef<HTMLDivElement>(null);
  useWindowKeys(w, root);
  const widths = { '--w-size': `${w.layout.columns.size}px`, '--w-mtime': `${w.layout.columns.mtime}px` } as CSSProperties;
  return (
    <div ref={root} className={`sftp-window${w.dropHover ? ' drop' : ''}`} data-testid="sftp-window" style={widths} onContextMenu={suppressBrowserMenu}>
      <div className="sftp-dual" ref={dual}>
        <PaneView w={w} side="local" />
        <div className="sftp-divider" onPointerDown={(e) => w.layout.startSplitDrag(dual.current)(e)} />
        <PaneView w={w} side="remote" />
      </div>
      {w.rowDrag.drag && <DragGhost drag={w.rowDrag.drag} />}
      {w.menu && <SftpMenu key={`${w.menu.side}:${w.menu.at.x},${w.menu.at.y}`} w={w} menu={w.menu} />}
      <StatusBar w={w} />
    </div>
  );
}
