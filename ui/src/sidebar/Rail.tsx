import { useMemo, useRef } from 'react';
import { startDragging } from '../window';
import { Icon } from '../shared';
import { useStore, useTranslate } from '../store';
import { entryLabel, entryStatuses } from './entries';

const WINDOW_DRAG_PX = 5;

export function Rail({ onPointerEnter }: { onPointerEnter?: () => void }) {
  const t = useTranslate();
  const servers = useStore((s) => s.servers);
  const tabs = useStore((s) => s.tabs);
  const customTitlebar = useStore((s) => s.settings?.customTitlebar !== false);
  const statuses = useMemo(() => entryStatuses(tabs), [tabs]);
  const dragged = useRef(false);
  const s = () => useStore.getState();

  // The icon moves the window once the pointer has gone more than 5 px; a plain click opens the sidebar.
  const logoPress = (e: React.PointerEvent<HTMLButtonElement>) => {
    if (e.button !== 0) return;
    dragged.current = false;
    const start = { x: e.clientX, y: e.clientY };
    const move = (ev: PointerEvent) => {
      if (dragged.current || !customTitlebar) return;
      if (Math.abs(ev.clientX - start.x) + Math.abs(ev.clientY - start.y) <= WINDOW_DRAG_PX) return;
      dragged.current = true;
      void startDragging();
    };
    const end = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', end);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', end);
  };

  return (
    <aside className="rail" data-testid="rail" onPointerEnter={onPointerEnter}>
      <button
        type="button"
        className="icon rail-logo"
        title={t('sidebar.openSidebar')}
        onPointerDown={logoPress}
        onClick={() => {
          if (dragged.current) {
            dragged.current = false;
            return;
          }
          s().setSidebarMode('full');
        }}
      >
        <span className="rail-appicon">
          <Icon name="terminal" size={18} />
        </span>
      </button>
      <div className="rail-servers">
        {servers.map((entry) => {
          const on = statuses.get(entry.id)?.connection === 'connected';
          return (
            <button
              key={entry.id}
              type="button"
              className={`icon rail-srv${on ? ' on' : ''}`}
              title={entryLabel(entry)}
              // One click connects; the second click of a double click is not another connect.
              onClick={(e) => e.detail <= 1 && void s().connectEntry(entry)}
            >
              <Icon name={entry.kind === 'local' ? 'folder' : 'server'} />
              <span className={`rail-dot${on ? ' on' : ''}`} />
            </button>
          );
        })}
      </div>
      <div className="rail-bottom">
        <button type="button" className="icon" title={t('sidebar.localShell')} onClick={() => s().openShellTab()}>
          <Icon name="localShell" />
        </button>
        <button type="button" className="icon" title={t('sidebar.addServer')} onClick={() => s().openEditor(null)}>
          +
        </button>
        <button type="button" className="icon" title={t('common.settings')} onClick={() => s().toggleSettings()}>
          <Icon name="gear" />
        </button>
      </div>
    </aside>
  );
}
