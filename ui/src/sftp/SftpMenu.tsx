// The context menu of a pane: on a row it acts on the selection the row belongs to, on the empty
// part of a list it offers that pane's own actions.
import { Icon, useMenuPlacement, type IconName } from '../shared';
import { useMenuDismiss } from '../overlays';
import { useTranslate } from '../store';
import { canTransferFrom } from './PaneView';
import type { MenuState } from './sides';
import type { SftpWindowState } from './useSftpWindow';

interface Item {
  label: string;
  icon?: IconName;
  run(): void;
  disabled?: boolean;
}

type Line = Item | 'separator';

function rowItems(w: SftpWindowState, menu: MenuState, t: ReturnType<typeof useTranslate>): Line[] {
  const { side, paths } = menu;
  const entry = menu.entry!;
  const local = side === 'local';
  const count = paths.length > 1 ? ` (${paths.length})` : '';
  const lines: Line[] = [];
  if (entry.isDir) lines.push({ label: t('sftp.openDir'), run: () => void w.list(side, entry.path) });
  lines.push({
    label: (local ? `→ ${t('sftp.toRemote')}` : `← ${t('sftp.downloadHere')}`) + count,
    run: () => void w.transfer(side, paths),
    disabled: !canTransferFrom(w, side),
  });
  if (!local && !entry.isDir) lines.push({ label: `✎ ${t('sftp.edit')}`, run: () => void w.edit(entry) });
  if (paths.length === 1) lines.push({ label: t('sftp.rename'), run: () => w.startRename({ side, path: paths[0] }) });
  lines.push({ label: t('sftp.copyPath'), run: () => void w.copyPaths(paths) });
  if (local && paths.length === 1) lines.push({ label: t('sftp.reveal'), run: () => void w.reveal(paths[0]) });
  lines.push('separator', { icon: 'trash', label: (local ? t('sftp.trash') : t('sftp.delete')) + count, run: () => void w.remove(side, paths) });
  return lines;
}

function listItems(w: SftpWindowState, menu: MenuState, t: ReturnType<typeof useTranslate>): Line[] {
  const { side } = menu;
  return [
    { label: t('sftp.newFolder'), run: () => w.startFolder(side, true) },
    { label: `⟳ ${t('sftp.refresh')}`, run: () => void w.refresh(side) },
    { label: t('sftp.selectAll'), run: () => w.selectAll(side) },
  ];
}

export function SftpMenu({ w, menu }: { w: SftpWindowState; menu: MenuState }) {
  const t = useTranslate();
  const { menuRef, menuPos } = useMenuPlacement(menu.at);
  useMenuDismiss(true, w.closeMenu, menuRef);
  const lines = menu.entry ? rowItems(w, menu, t) : listItems(w, menu, t);
  return (
    <div ref={menuRef} className="tab-menu" role="menu" style={{ left: menuPos?.x ?? menu.at.x, top: menuPos?.y ?? menu.at.y }}>
      {lines.map((line, i) =>
        line === 'separator' ? (
          <div key={i} className="menu-sep" />
        ) : (
          <div
            key={i}
            className={`item${line.disabled ? ' disabled' : ''}`}
            role="menuitem"
            aria-disabled={line.disabled ? true : undefined}
            onClick={(e) => {
              e.stopPropagation();
              if (line.disabled) return;
              w.closeMenu();
              line.run();
            }}
          >
            {line.icon ? (
              <span className="marked">
                <Icon name={line.icon} size={13} />
                {line.label}
              </span>
            ) : (
              line.label
            )}
          </div>
        ),
      )}
    </div>
  );
}
