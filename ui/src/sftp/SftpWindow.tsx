// The SFTP window of one saved server: this computer on the left, the server on the right.
import { useRef, type CSSProperties, type MouseEvent } from 'react';
import './sftp.css';
import { PaneView } from './PaneView';
import { SftpMenu } from './SftpMenu';
import { StatusBar } from './StatusBar';
import { useSftpWindow } from './useSftpWindow';
import { useWindowKeys } from './useWindowKeys';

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
    <div ref={root} className="sftp-window" data-testid="sftp-window" style={widths} onContextMenu={suppressBrowserMenu}>
      <div className="sftp-dual" ref={dual}>
        <PaneView w={w} side="local" />
        <div className="sftp-divider" onPointerDown={(e) => w.layout.startSplitDrag(dual.current)(e)} />
        <PaneView w={w} side="remote" />
      </div>
      {w.menu && <SftpMenu key={`${w.menu.side}:${w.menu.at.x},${w.menu.at.y}`} w={w} menu={w.menu} />}
      <StatusBar w={w} />
    </div>
  );
}
