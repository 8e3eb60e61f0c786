// A context menu of the panel: at a point, kept inside the window, closed by any press outside it.
import type { ReactNode } from 'react';
import { useMenuPlacement } from '../shared';
import { useMenuDismiss } from '../overlays';

export interface MenuItem {
  label: string;
  danger?: boolean;
  act: () => void;
}

/** `items` lists the menu's entries in order, `null` standing for a separator. */
export function PanelMenu({ at, items, onClose }: { at: { x: number; y: number }; items: (MenuItem | null)[]; onClose: () => void }) {
  const { menuRef, menuPos } = useMenuPlacement(at);
  useMenuDismiss(true, onClose, menuRef);
  const rows: ReactNode[] = items.map((item, i) =>
    item === null ? (
      <div key={i} className="menu-sep" />
    ) : (
      <button
        key={i}
        type="button"
        role="menuitem"
        className={item.danger ? 'item menu-danger' : 'item'}
        onClick={() => {
          onClose();
          item.act();
        }}
      >
        {item.label}
      </button>
    ),
  );
  return (
    <div ref={menuRef} className="tab-menu" role="menu" style={{ left: menuPos?.x, top: menuPos?.y }}>
      {rows}
    </div>
  );
}

