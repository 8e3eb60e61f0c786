import { describe, expect, it } from 'vitest';
import { columnWidth, parseColumns, parseSplit, splitShare } from '../../src/sftp/prefs';

describe('the remembered column widths', () => {
  it.each([
    { stored: '{"size":90,"mtime":150}', want: { size: 90, mtime: 150 } },
    { stored: '{"size":90}', want: { size: 64, mtime: 112 } },
    { stored: '{"size":"90","mtime":150}', want: { size: 64, mtime: 112 } },
    { stored: 'null', want: { size: 64, mtime: 112 } },
    { stored: 'not json', want: { size: 64, mtime: 112 } },
    { stored: null, want: { size: 64, mtime: 112 } },
  ])('$stored opens at $want.size and $want.mtime', ({ stored, want }) => {
    expect(parseColumns(stored)).toEqual(want);
  });

  it.each([
    { press: 100, x: 70, want: 94 },
    { press: 100, x: 130, want: 48 },
    { press: 100, x: -500, want: 240 },
  ])('a handle moved from $press to $x gives $want px', ({ press, x, want }) => {
    expect(columnWidth(64, press, x)).toBe(want);
  });
});

describe('the remembered split', () => {
  it.each([
    ['40.5', 40.5],
    ['25', 25],
    ['75', 75],
    ['90', 50],
    ['10', 50],
    ['wide', 50],
    [null, 50],
  ])('%j opens at %j', (stored, want) => {
    expect(parseSplit(stored)).toBe(want);
  });

  it.each([
    { x: 433.33, want: 43.3 },
    { x: 50, want: 25 },
    { x: 990, want: 75 },
  ])('the pointer at $x of a 1000 px box gives $want %', ({ x, want }) => {
    expect(splitShare(x, 0, 1000)).toBe(want);
  });
});
