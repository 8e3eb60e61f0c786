// The button naming the chosen host, and its menu of the hosts the panel can work on.
import { useEffect, useRef } from 'react';
import { Icon } from '../shared';
import { useDismiss } from '../overlays';
import type { PanelHost } from './hosts';

export function HostRow({
  hosts,
  host,
  open,
  onOpen,
  onChoose,
}: {
  hosts: PanelHost[];
  host: PanelHost;
  open: boolean;
  onOpen: (open: boolean) => void;
  onChoose: (key: string) => void;
}) {
  const rowRef = useRef<HTMLDivElement>(null);
  useDismiss(open, () => onOpen(false), rowRef);
  useEffect(() => {
    if (!open) return;
    const press = (e: MouseEvent) => {
      if (e.target instanceof Node && rowRef.current?.contains(e.target)) return;
      onOpen(false);
    };
    window.addEventListener('mousedown', press, true);
    return () => window.removeEventListener('mousedown', press, true);
  }, [open, onOpen]);

  return (
    <div ref={rowRef} className="sess-hostrow">
      <button type="button" className="sess-hostbtn" onClick={() => onOpen(!open)}>
        <span className="sess-hosticon">
          <Icon name={host.server ? 'server' : 'monitor'} size={13} />
        </span>
        <span className="sess-hostname">{host.label}</span>
        <span className={`sess-hostcaret${open ? ' up' : ''}`}>▾</span>
      </button>
      {open && (
        <div className="host-menu" role="menu">
          {hosts.map((h) => (
            <button key={h.key} type="button" role="menuitem" className={`host-item${h.key === host.key ? ' on' : ''}`} onClick={() => onChoose(h.key)}>
              <span className="host-label">{h.label}</span>
              <span className="host-check">{h.key === host.key ? '✓' : ''}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
