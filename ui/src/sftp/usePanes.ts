// The two panes' listings as shown: filter, sort, hidden files, selection.
import { useCallback, useRef, useState } from 'react';
import { shownEntries, type Entry, type Sort } from './entries';
import { readShowHidden, writeShowHidden } from './prefs';
import { clickSelection, noSelection, type ClickKeys } from './selection';
import { emptyPane, type Pane, type Side } from './sides';

// A new filter or hidden-files switch changes which row each index names: no anchor survives.
const dropAnchors = (all: Record<Side, Pane>): Record<Side, Pane> => ({
  local: { ...all.local, selection: { ...all.local.selection, anchor: null } },
  remote: { ...all.remote, selection: { ...all.remote.selection, anchor: null } },
});

export function usePanes() {
  const [panes, setPanes] = useState<Record<Side, Pane>>({ local: emptyPane(''), remote: emptyPane('/') });
  const [showHidden, setShowHidden] = useState(readShowHidden);
  // The panes as they are now, for a batch that ends long after it began.
  const panesRef = useRef(panes);
  panesRef.current = panes;
  const showHiddenRef = useRef(showHidden);
  showHiddenRef.current = showHidden;

  const setPane = useCallback((side: Side, change: (p: Pane) => Pane) => setPanes((all) => ({ ...all, [side]: change(all[side]) })), []);

  /** The rows a pane shows now, in order. */
  const shown = useCallback(
    (side: Side): Entry[] => {
      const p = panesRef.current[side];
      return shownEntries(p.entries, { filter: p.filter, showHidden: showHiddenRef.current, sort: p.sort });
    },
    [],
  );

  const rowPaths = useCallback((side: Side) => shown(side).map((e) => e.path), [shown]);

  const click = useCallback(
    (side: Side, index: number, keys: ClickKeys) =>
      setPane(side, (p) => ({ ...p, selection: clickSelection(p.selection, rowPaths(side), index, keys) })),
    [setPane, rowPaths],
  );
  const clearSelection = useCallback((side: Side) => setPane(side, (p) => ({ ...p, selection: noSelection })), [setPane]);
  const selectAll = useCallback(
    (side: Side) => setPane(side, (p) => ({ ...p, selection: { paths: new Set(rowPaths(side)), anchor: p.selection.anchor } })),
    [setPane, rowPaths],
  );

  const setFilter = useCallback(
    (side: Side, filter: string) => setPanes((all) => dropAnchors({ ...all, [side]: { ...all[side], filter } })),
    [],
  );
  const toggleHidden = useCallback(() => {
    const next = !showHiddenRef.current;
    writeShowHidden(next);
    setShowHidden(next);
    setPanes(dropAnchors);
  }, []);
  const setSort = useCallback((side: Side, sort: Sort) => setPane(side, (p) => ({ ...p, sort })), [setPane]);
  const startFolder = useCallback((side: Side, on: boolean) => setPane(side, (p) => ({ ...p, creating: on })), [setPane]);

  return { panes, panesRef, showHidden, setPane, shown, click, clearSelection, selectAll, setFilter, toggleHidden, setSort, startFolder };
}
