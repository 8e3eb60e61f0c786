import { describe, expect, it } from 'vitest';
import { clickSelection, contextSelection, type ClickKeys, type Selection } from '../../src/sftp/selection';

const rows = ['/a', '/b', '/c', '/d', '/e'];
const sel = (paths: string[], anchor: number | null): Selection => ({ paths: new Set(paths), anchor });
const keys = (k: Partial<ClickKeys> = {}): ClickKeys => ({ shift: false, ctrl: false, ...k });

describe('a click on a row', () => {
  it.each([
    { name: 'plain replaces and anchors', from: sel(['/a', '/b'], 0), index: 3, k: keys(), want: sel(['/d'], 3) },
    { name: 'ctrl adds and anchors', from: sel(['/a'], 0), index: 2, k: keys({ ctrl: true }), want: sel(['/a', '/c'], 2) },
    { name: 'ctrl on a selected row drops it', from: sel(['/a', '/c'], 0), index: 2, k: keys({ ctrl: true }), want: sel(['/a'], 2) },
    { name: 'shift runs from the anchor down', from: sel(['/b'], 1), index: 3, k: keys({ shift: true }), want: sel(['/b', '/c', '/d'], 1) },
    { name: 'shift runs from the anchor up', from: sel(['/d'], 3), index: 1, k: keys({ shift: true }), want: sel(['/b', '/c', '/d'], 3) },
    { name: 'shift replaces what was selected', from: sel(['/e', '/b'], 1), index: 2, k: keys({ shift: true }), want: sel(['/b', '/c'], 1) },
    { name: 'shift with ctrl adds the range', from: sel(['/e', '/a'], 0), index: 1, k: keys({ shift: true, ctrl: true }), want: sel(['/e', '/a', '/b'], 0) },
    { name: 'shift without an anchor is a plain click', from: sel(['/a'], null), index: 2, k: keys({ shift: true }), want: sel(['/c'], 2) },
    // The list got shorter under a filter: the old anchor names no row any more.
    { name: 'shift with an anchor past the list is a plain click', from: sel([], 9), index: 1, k: keys({ shift: true }), want: sel(['/b'], 1) },
  ])('$name', ({ from, index, k, want }) => {
    expect(clickSelection(from, rows, index, k)).toEqual(want);
  });

  it('a second shift click keeps measuring from the first anchor', () => {
    const first = clickSelection(sel([], null), rows, 1, keys());
    const wide = clickSelection(first, rows, 4, keys({ shift: true }));
    expect(clickSelection(wide, rows, 2, keys({ shift: true }))).toEqual(sel(['/b', '/c'], 1));
  });
});

describe('a right click on a row', () => {
  it('keeps a selection the row is part of', () => {
    const current = sel(['/a', '/c'], 0);
    expect(contextSelection(current, rows, 2)).toBe(current);
  });

  it('else selects that row alone', () => {
    expect(contextSelection(sel(['/a', '/c'], 0), rows, 3)).toEqual(sel(['/d'], 3));
  });
});
