// The window's context menu: on a row, which it selects as it opens, or on a list's empty part.
import { useCallback, useState, type RefObject } from 'react';
import type { Point } from '../shared';
import type { Entry } from './entries';
import { contextSelection } from './selection';
import type { MenuState, Pane, Side } from './sides';

export interface MenuInput {
  panesRef: RefObject<Record<Side, Pane>>;
  setPane(side: Side, change: (p: Pane) => Pane): void;
  shown(side: Side): Entry[];
}

export function useSftpMenu({ panesRef, setPane, shown }: MenuInput) {
  const [menu, setMenu] = useState<MenuState | null>(null);

  const openRowMenu = useCallback(
    (side: Side, index: number, at: Point) => {
      const rows = shown(side);
      const entry = rows[index];
      if (!entry) return;
      const selection = contextSelection(panesRef.current[side].selection, rows.map((e) => e.path), index);
      setPane(side, (p) => ({ ...p, selection }));
      setMenu({ side, at, entry, paths: [...selection.paths] });
    },
    [panesRef, setPane, shown],
  );
  const openListMenu = useCallback((side: Side, at: Point) => setMenu({ side, at, entry: null, paths: [] }), []);
  const closeMenu = useCallback(() => setMenu(null), []);

  return { menu, openRowMenu, openListMenu, closeMenu };
}
