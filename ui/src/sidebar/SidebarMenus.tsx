import { useState, type ReactNode } from 'react';
import type { Server } from '../model';
import { useMenuPlacement, type Point } from '../shared';
import { useMenuDismiss } from '../overlays';
import { useTranslate } from '../store';

export interface MenuItem {
  label: string;
  run: () => void;
  className?: string;
  /** Keeps the menu open, for an item that changes the menu itself. */
  keepOpen?: boolean;
}
export type MenuLine = MenuItem | 'sep';

function MenuBox({ at, onClose, lines }: { at: Point; onClose(): void; lines: MenuLine[] }) {
  const { menuRef, menuPos } = useMenuPlacement(at);
  useMenuDismiss(true, onClose, menuRef);
  const out: ReactNode[] = lines.map((line, i) =>
    line === 'sep' ? (
      <div key={i} className="menu-sep" />
    ) : (
      <div
        key={i}
        className={`item${line.className ? ` ${line.className}` : ''}`}
        role="menuitem"
        onClick={(e) => {
          e.stopPropagation();
          if (!line.keepOpen) onClose();
          line.run();
        }}
      >
        {line.label}
      </div>
    ),
  );
  return (
    <div
      ref={menuRef}
      className="tab-menu"
      role="menu"
      style={{ left: menuPos?.x ?? at.x, top: menuPos?.y ?? at.y }}
      onContextMenu={(e) => e.preventDefault()}
      onMouseDown={(e) => e.stopPropagation()}
    >
      {out}
    </div>
  );
}

export interface EntryMenuActions {
  connect(): void;
  files(): void;
  installBridge(): void;
  togglePin(): void;
  edit(): void;
  duplicate(): void;
  moveTo(group: string | null): void;
  remove(): void;
}

export function EntryMenu({
  entry,
  at,
  pinned,
  folders,
  actions,
  onClose,
}: {
  entry: Server;
  at: Point;
  pinned: boolean;
  folders: string[];
  actions: EntryMenuActions;
  onClose(): void;
}) {
  const t = useTranslate();
  const [unfolded, setUnfolded] = useState(false);
  const ssh = entry.kind !== 'local';
  const others = folders.filter((f) => f !== (entry.folder ?? null));
  const lines: MenuLine[] = [{ label: t(ssh ? 'sidebar.connect' : 'sidebar.open'), run: actions.connect }];
  if (ssh) {
    lines.push({ label: t('sidebar.files'), run: actions.files }, { label: t('sidebar.installBridge'), run: actions.installBridge });
  }
  lines.push(
    { label: t(pinned ? 'tab.unpin' : 'tab.pin'), run: actions.togglePin },
    { label: t('sidebar.editServer'), run: actions.edit },
    { label: t('sidebar.duplicate'), run: actions.duplicate },
  );
  if (others.length > 0) {
    if (unfolded) {
      for (const f of others) lines.push({ label: `▸ ${f}`, className: 'menu-sub', run: () => actions.moveTo(f) });
    } else {
      lines.push({ label: t('folder.moveTo'), run: () => setUnfolded(true), keepOpen: true });
    }
  }
  if (entry.folder) lines.push({ label: t('folder.removeFrom'), run: () => actions.moveTo(null) });
  lines.push('sep', { label: t('sidebar.deleteServer'), run: actions.remove, className: 'danger' });
  return <MenuBox at={at} onClose={onClose} lines={lines} />;
}

export function ListMenu({
  at,
  onClose,
  actions,
}: {
  at: Point;
  onClose(): void;
  actions: { addServer(): void; addLocal(): void; newGroup(): void; importConfig(): void; localShell(): void };
}) {
  const t = useTranslate();
  const lines: MenuLine[] = [
    { label: t('connect.addServer'), run: actions.addServer },
    { label: t('connect.addLocal'), run: actions.addLocal },
    { label: t('folder.new'), run: actions.newGroup },
    { label: t('ssh.import'), run: actions.importConfig },
    'sep',
    { label: t('connect.localShell'), run: actions.localShell },
  ];
  return <MenuBox at={at} onClose={onClose} lines={lines} />;
}

export function GroupMenu({
  at,
  hasEntries,
  onClose,
  actions,
}: {
  at: Point;
  hasEntries: boolean;
  onClose(): void;
  actions: { connectAll(): void; rename(): void; remove(): void; collapseAll(): void; expandAll(): void };
}) {
  const t = useTranslate();
  const lines: MenuLine[] = [];
  if (hasEntries) lines.push({ label: t('folder.connectAll'), run: actions.connectAll }, 'sep');
  lines.push(
    { label: t('folder.rename'), run: actions.rename },
    { label: t('folder.delete'), run: actions.remove },
    'sep',
    { label: t('folder.collapseAll'), run: actions.collapseAll },
    { label: t('folder.expandAll'), run: actions.expandAll },
  );
  return <MenuBox at={at} onClose={onClose} lines={lines} />;
}
