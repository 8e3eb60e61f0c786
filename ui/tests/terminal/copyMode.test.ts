import { describe, expect, it } from 'vitest';
import { CopyModeController, type CopyModeView } from '../../src/terminal/copyMode';

function fakeView(lines: string[], rows = 3, cols = 10) {
  const state = { top: Math.max(0, lines.length - rows), selection: null as null | [number, number, number] };
  const view: CopyModeView = {
    rows,
    cols,
    lineCount: () => lines.length,
    lineText: (r) => lines[r] ?? '',
    viewportTop: () => state.top,
    scrollToLine: (l) => (state.top = l),
    select: (c, r, n) => (state.selection = [c, r, n]),
    clearSelection: () => (state.selection = null),
  };
  return { view, state };
}
const k = (key: string, ctrl = false) => ({ key, ctrlKey: ctrl, metaKey: false });

describe('copy mode', () => {
  it('v, l l l, y selects four cells and copies', () => {
    const { view, state } = fakeView(['one', 'hello world']);
    const c = new CopyModeController(view);
    c.start();
    expect(state.selection).toEqual([0, 1, 1]);
    c.handle(k('v'));
    for (let i = 0; i < 3; i++) c.handle(k('l'));
    expect(state.selection).toEqual([0, 1, 4]);
    expect(c.handle(k('y'))).toBe('copy');
  });
  it.each([
    [['abc', ''], ['$'], 1, 0],
    [['abc  ', 'x'], ['g', '$'], 0, 2],
    [['foo bar baz'], ['w'], 0, 4],
    [['foo bar baz'], ['w', 'w', 'b'], 0, 4],
    [['a', 'b', 'c', 'd', 'e', 'f'], ['g', 'G'], 5, 0],
    [['a', 'b', 'c', 'd', 'e', 'f'], [['u', true]], 4, 0],
    [['a', 'b'], ['j', 'j', 'l'], 1, 1],
    [['abc'], ['h', 'h', '0'], 0, 0],
  ] as [string[], (string | [string, boolean])[], number, number][])('%j %j', (lines, keys, row, col) => {
    const { view } = fakeView(lines);
    const c = new CopyModeController(view);
    c.start();
    for (const key of keys) c.handle(Array.isArray(key) ? k(key[0], key[1]) : k(key));
    expect([c.row, c.col]).toEqual([row, col]);
  });
  it('a selection spans lines in reading order', () => {
    const { view, state } = fakeView(['0123456789', 'abcdefghij'], 3, 10);
    const c = new CopyModeController(view);
    c.start();
    c.handle(k('l'));
    c.handle(k('v'));
    c.handle(k('k'));
    expect(state.selection).toEqual([1, 0, 11]);
  });
  it('moving above the viewport scrolls it', () => {
    const { view, state } = fakeView(['a', 'b', 'c', 'd', 'e'], 2);
    const c = new CopyModeController(view);
    c.start();
    c.handle(k('g'));
    expect(state.top).toBe(0);
  });
  it('Escape and q exit, other keys stay', () => {
    const c = new CopyModeController(fakeView(['a']).view);
    c.start();
    expect(c.handle(k('z'))).toBe('handled');
    expect(c.handle(k('q'))).toBe('exit');
    expect(c.handle(k('Escape'))).toBe('exit');
  });
});
