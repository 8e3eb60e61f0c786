import type { LayoutNode, Pane, SplitDir } from '../model';

/** Percent of the tab's pane area. */
export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Divider {
  splitId: string;
  dir: SplitDir;
  ratio: number;
  container: Rect;
  rect: Rect;
}

export interface Layout {
  panes: { pane: Pane; rect: Rect }[];
  dividers: Divider[];
}

export const FULL_AREA: Rect = { left: 0, top: 0, width: 100, height: 100 };

// Restored trees may hold any ratio; drawing keeps both children visible.
const DRAW_MIN = 0.05;
const DRAW_MAX = 0.95;
/** Half the gap between two children, as a share of the split's size. */
const GAP_SHARE = 0.0035;

export function layoutRects(node: LayoutNode, rect: Rect = FULL_AREA): Layout {
  const out: Layout = { panes: [], dividers: [] };
  place(node, rect, out);
  return out;
}

function place(node: LayoutNode, rect: Rect, out: Layout): void {
  if (node.type === 'pane') {
    out.panes.push({ pane: node.pane, rect });
    return;
  }
  const r = Math.min(DRAW_MAX, Math.max(DRAW_MIN, node.ratio));
  let a: Rect;
  let b: Rect;
  let line: Rect;
  if (node.dir === 'row') {
    const g = rect.width * GAP_SHARE;
    const first = rect.width * r;
    const second = rect.width * (1 - r);
    a = { left: rect.left, top: rect.top, width: first - g, height: rect.height };
    b = { left: rect.left + first + g, top: rect.top, width: second - g, height: rect.height };
    line = { left: rect.left + first, top: rect.top, width: 0, height: rect.height };
  } else {
    const g = rect.height * GAP_SHARE;
    const first = rect.height * r;
    const second = rect.height * (1 - r);
    a = { left: rect.left, top: rect.top, width: rect.width, height: first - g };
    b = { left: rect.left, top: rect.top + first + g, width: rect.width, height: second - g };
    line = { left: rect.left, top: rect.top + first, width: rect.width, height: 0 };
  }
  place(node.a, a, out);
  place(node.b, b, out);
  out.dividers.push({ splitId: node.id, dir: node.dir, ratio: node.ratio, container: rect, rect: line });
}

/**
 * The ratio a divider drag asks for: the pointer's position across the pane area
 * in percent, relative to the split's container; null when the container has no size.
 */
export function dragRatio(divider: Divider, pointerPercent: number): number | null {
  const start = divider.dir === 'row' ? divider.container.left : divider.container.top;
  const size = divider.dir === 'row' ? divider.container.width : divider.container.height;
  if (size <= 0) return null;
  return Math.min(0.9, Math.max(0.1, (pointerPercent - start) / size));
}
