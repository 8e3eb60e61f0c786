import type { LayoutNode, Pane, SplitDir, Tab } from '../model';

export const RATIO_MIN = 0.1;
export const RATIO_MAX = 0.9;

export function clampRatio(ratio: number): number {
  return Math.min(RATIO_MAX, Math.max(RATIO_MIN, ratio));
}

/** Every pane in layout order: the `a` side before the `b` side. */
export function paneList(node: LayoutNode): Pane[] {
  const out: Pane[] = [];
  const walk = (n: LayoutNode): void => {
    if (n.type === 'pane') out.push(n.pane);
    else {
      walk(n.a);
      walk(n.b);
    }
  };
  walk(node);
  return out;
}

export function firstPane(node: LayoutNode): Pane {
  return node.type === 'pane' ? node.pane : firstPane(node.a);
}

export function findPane(node: LayoutNode, paneId: string): Pane | null {
  if (node.type === 'pane') return node.pane.id === paneId ? node.pane : null;
  return findPane(node.a, paneId) ?? findPane(node.b, paneId);
}

function mapLeaf(node: LayoutNode, paneId: string, fn: (leaf: LayoutNode & { type: 'pane' }) => LayoutNode): LayoutNode {
  if (node.type === 'pane') return node.pane.id === paneId ? fn(node) : node;
  const a = mapLeaf(node.a, paneId, fn);
  const b = mapLeaf(node.b, paneId, fn);
  return a === node.a && b === node.b ? node : { ...node, a, b };
}

export function patchPane(node: LayoutNode, paneId: string, patch: Partial<Pane>): LayoutNode {
  return mapLeaf(node, paneId, (leaf) => ({ type: 'pane', pane: { ...leaf.pane, ...patch } }));
}

/** The new pane always goes right of or below the old one. */
export function splitPane(node: LayoutNode, paneId: string, newPane: Pane, dir: SplitDir, splitId: string): LayoutNode {
  return mapLeaf(node, paneId, (leaf) => ({
    type: 'split',
    id: splitId,
    dir,
    ratio: 0.5,
    a: leaf,
    b: { type: 'pane', pane: newPane },
  }));
}

/** Null when the removed pane was the only one; a split left with one child gives way to it. */
export function removePane(node: LayoutNode, paneId: string): LayoutNode | null {
  if (node.type === 'pane') return node.pane.id === paneId ? null : node;
  const a = removePane(node.a, paneId);
  const b = removePane(node.b, paneId);
  if (a === null) return b;
  if (b === null) return a;
  return a === node.a && b === node.b ? node : { ...node, a, b };
}

export function withRatio(node: LayoutNode, splitId: string, ratio: number): LayoutNode {
  return setRatio(node, splitId, clampRatio(ratio));
}

/** Sets a ratio as given, for the drag preview (which is clamped already). */
export function setRatio(node: LayoutNode, splitId: string, ratio: number): LayoutNode {
  if (node.type === 'pane') return node;
  if (node.id === splitId) return { ...node, ratio };
  const a = setRatio(node.a, splitId, ratio);
  const b = setRatio(node.b, splitId, ratio);
  return a === node.a && b === node.b ? node : { ...node, a, b };
}

/** Links to a pane that is in no tab any more are dropped. */
export function dropStaleLinks(tabs: Tab[]): Tab[] {
  const live = new Set<string>();
  for (const t of tabs) for (const p of paneList(t.layout)) live.add(p.id);
  let changed = false;
  const out = tabs.map((t) => {
    if (!t.link || live.has(t.link.leadPaneId)) return t;
    changed = true;
    const { link: _dropped, ...rest } = t;
    return rest;
  });
  return changed ? out : tabs;
}
