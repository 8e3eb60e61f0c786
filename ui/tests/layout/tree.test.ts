import { describe, expect, it } from 'vitest';
import {
  dragRatio,
  dropStaleLinks,
  findPane,
  folderLabel,
  layoutRects,
  newPaneId,
  notePaneId,
  paneList,
  patchPane,
  removePane,
  splitPane,
  withRatio,
} from '../../src/layout';
import type { Tab } from '../../src/model';
import { col, leaf, pane, row } from './fixtures';

describe('tree operations', () => {
  const tree = row(leaf('a'), col(leaf('b'), leaf('c')));

  it('lists panes a side first', () => {
    expect(paneList(tree).map((p) => p.id)).toEqual(['a', 'b', 'c']);
  });

  it.each([
    { name: 'splits a leaf to the right', t: leaf('a'), id: 'a', want: row(leaf('a'), leaf('n'), 0.5, 'sx') },
    { name: 'unknown pane leaves the tree', t: leaf('a'), id: 'zz', want: leaf('a') },
  ])('splitPane: $name', ({ t, id, want }) => {
    expect(splitPane(t, id, pane('n'), 'row', 'sx')).toEqual(want);
  });

  it.each([
    { name: 'the sibling takes the whole split', id: 'b', want: row(leaf('a'), leaf('c')) },
    { name: 'a top-level child', id: 'a', want: col(leaf('b'), leaf('c')) },
    { name: 'unknown id', id: 'zz', want: tree },
  ])('removePane: $name', ({ id, want }) => {
    expect(removePane(tree, id)).toEqual(want);
  });

  it('removing the only pane gives null', () => {
    expect(removePane(leaf('a'), 'a')).toBeNull();
  });

  it('patchPane does not change its input and shares untouched nodes', () => {
    const before = JSON.stringify(tree);
    const out = patchPane(tree, 'c', { title: 'x' });
    expect(JSON.stringify(tree)).toBe(before);
    expect(findPane(out, 'c')?.title).toBe('x');
    expect(out.type === 'split' && tree.type === 'split' && out.a).toBe(tree.type === 'split' ? tree.a : null);
  });

  it.each([
    { ratio: 0.99, want: 0.9 },
    { ratio: 0.01, want: 0.1 },
    { ratio: 0.3, want: 0.3 },
  ])('withRatio clamps $ratio to $want', ({ ratio, want }) => {
    const out = withRatio(tree, 's2', ratio);
    expect(out.type === 'split' && out.b.type === 'split' && out.b.ratio).toBe(want);
  });

  it('drops links to panes that are gone', () => {
    const tabs: Tab[] = [
      { id: 't1', title: 'a', layout: leaf('a'), activePaneId: 'a', link: { leadPaneId: 'gone' } },
      { id: 't2', title: 'b', layout: leaf('b'), activePaneId: 'b', link: { leadPaneId: 'a' } },
    ];
    const out = dropStaleLinks(tabs);
    expect(out[0].link).toBeUndefined();
    expect(out[1].link).toEqual({ leadPaneId: 'a' });
  });
});

describe('layoutRects', () => {
  it.each([
    {
      name: 'row at 0.5 keeps a 0.35 % gap either side',
      tree: row(leaf('a'), leaf('b')),
      panes: [
        { left: 0, top: 0, width: 49.65, height: 100 },
        { left: 50.35, top: 0, width: 49.65, height: 100 },
      ],
      dividers: [{ left: 50, top: 0, width: 0, height: 100 }],
    },
    {
      name: 'a restored ratio of 0.99 is drawn at 0.95',
      tree: col(leaf('a'), leaf('b'), 0.99),
      panes: [
        { left: 0, top: 0, width: 100, height: 94.65 },
        { left: 0, top: 95.35, width: 100, height: 4.65 },
      ],
      dividers: [{ left: 0, top: 95, width: 100, height: 0 }],
    },
    {
      name: 'a ratio under 0.05 is drawn at 0.05',
      tree: row(leaf('a'), leaf('b'), 0),
      panes: [
        { left: 0, top: 0, width: 4.65, height: 100 },
        { left: 5.35, top: 0, width: 94.65, height: 100 },
      ],
      dividers: [{ left: 5, top: 0, width: 0, height: 100 }],
    },
  ])('$name', ({ tree, panes, dividers }) => {
    const out = layoutRects(tree);
    out.panes.forEach((p, i) => {
      for (const k of ['left', 'top', 'width', 'height'] as const) expect(p.rect[k]).toBeCloseTo(panes[i][k], 6);
    });
    out.dividers.forEach((d, i) => {
      for (const k of ['left', 'top', 'width', 'height'] as const) expect(d.rect[k]).toBeCloseTo(dividers[i][k], 6);
    });
  });

  it('lists inner dividers before outer ones', () => {
    const out = layoutRects(row(leaf('a'), col(leaf('b'), leaf('c'), 0.5, 'inner'), 0.5, 'outer'));
    expect(out.dividers.map((d) => d.splitId)).toEqual(['inner', 'outer']);
    expect(out.dividers[0].container.left).toBeCloseTo(50.35, 6);
  });

  it.each([
    { name: 'inside the container', p: 30, want: 0.3 },
    { name: 'past the right edge', p: 150, want: 0.9 },
    { name: 'past the left edge', p: -20, want: 0.1 },
  ])('dragRatio: $name', ({ p, want }) => {
    const d = layoutRects(row(leaf('a'), leaf('b'))).dividers[0];
    expect(dragRatio(d, p)).toBeCloseTo(want, 6);
  });

  it('dragRatio with an empty container is null', () => {
    const d = { ...layoutRects(row(leaf('a'), leaf('b'))).dividers[0] };
    d.container = { ...d.container, width: 0 };
    expect(dragRatio(d, 10)).toBeNull();
  });
});

describe('ids and labels', () => {
  it('a restored pane-41 makes later panes higher', () => {
    notePaneId('pane-41');
    expect(Number(newPaneId().slice(5))).toBeGreaterThanOrEqual(42);
  });

  it.each([
    { path: '/home/me/proj/', want: 'proj' },
    { path: 'C:\\work\\site\\', want: 'site' },
    { path: '/', want: '/' },
  ])('folderLabel($path)', ({ path, want }) => {
    expect(folderLabel(path)).toBe(want);
  });
});
