// The widths the user gives the size and date columns and the share of the local pane, each
// remembered once its handle is let go.
import { useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { resizeHandle } from '../shared';
import { columnWidth, readColumns, readSplit, splitShare, writeColumns, writeSplit, type Columns } from './prefs';

export function usePaneLayout() {
  const [columns, setColumns] = useState<Columns>(readColumns);
  const [split, setSplit] = useState(readSplit);
  const latest = useRef({ columns, split });
  latest.current = { columns, split };

  const startColumnDrag = (key: keyof Columns) => (e: ReactPointerEvent<HTMLElement>) => {
    const atPress = latest.current.columns[key];
    const pressX = e.clientX;
    const onMove = (x: number) => setColumns((c) => ({ ...c, [key]: columnWidth(atPress, pressX, x) }));
    resizeHandle(onMove, () => writeColumns(latest.current.columns))(e);
  };

  /** `box` is the element holding both panes: the share is measured across it. */
  const startSplitDrag = (box: HTMLElement | null) => (e: ReactPointerEvent<HTMLElement>) => {
    if (!box) return;
    const onMove = (x: number) => {
      const r = box.getBoundingClientRect();
      setSplit(splitShare(x, r.left, r.width));
    };
    resizeHandle(onMove, () => writeSplit(latest.current.split))(e);
  };

  return { columns, split, startColumnDrag, startSplitDrag };
}
