import { describe, expect, it } from 'vitest';
import { movedFarEnough, pastMiddle, placeMenu } from '../../src/shared';

const win = { width: 1000, height: 800 };

describe('placeMenu', () => {
  it.each([
    { name: 'room to the right and below', point: { x: 100, y: 100 }, menu: { width: 200, height: 300 }, want: { x: 100, y: 100 } },
    { name: '10 px from the right edge opens to the left', point: { x: 990, y: 100 }, menu: { width: 200, height: 300 }, want: { x: 790, y: 100 } },
    { name: 'near the bottom opens upwards', point: { x: 100, y: 700 }, menu: { width: 200, height: 300 }, want: { x: 100, y: 400 } },
    { name: 'taller than the window sits 6 px from the top', point: { x: 100, y: 500 }, menu: { width: 200, height: 900 }, want: { x: 100, y: 6 } },
    { name: 'flipped past the left edge is held 6 px in', point: { x: 150, y: 100 }, menu: { width: 900, height: 100 }, want: { x: 6, y: 100 } },
  ])('$name', ({ point, menu, want }) => {
    expect(placeMenu(point, menu, win)).toEqual(want);
  });
});

describe('reorder decisions', () => {
  it.each([
    { to: { x: 4, y: 0 }, want: false },
    { to: { x: 3, y: 4 }, want: true },
    { to: { x: 6, y: 0 }, want: true },
  ])('a move to $to starts a drag: $want', ({ to, want }) => {
    expect(movedFarEnough({ x: 0, y: 0 }, to)).toBe(want);
  });

  it.each([
    { axis: 'y', p: { x: 0, y: 26 }, want: true },
    { axis: 'y', p: { x: 0, y: 24 }, want: false },
    { axis: 'x', p: { x: 60, y: 0 }, want: true },
  ] as const)('$axis at $p is past the middle: $want', ({ axis, p, want }) => {
    expect(pastMiddle(axis, { left: 0, top: 0, width: 100, height: 50 }, p)).toBe(want);
  });
});
