import type { LayoutNode, Pane } from '../../src/model';

export const pane = (id: string, extra: Partial<Pane> = {}): Pane => ({
  id,
  kind: 'local',
  title: id,
  status: 'connected',
  ...extra,
});
export const leaf = (id: string, extra: Partial<Pane> = {}): LayoutNode => ({ type: 'pane', pane: pane(id, extra) });
export const row = (a: LayoutNode, b: LayoutNode, ratio = 0.5, id = 's1'): LayoutNode => ({
  type: 'split',
  id,
  dir: 'row',
  ratio,
  a,
  b,
});
export const col = (a: LayoutNode, b: LayoutNode, ratio = 0.5, id = 's2'): LayoutNode => ({
  type: 'split',
  id,
  dir: 'col',
  ratio,
  a,
  b,
});
