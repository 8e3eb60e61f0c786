// @vitest-environment jsdom
import { afterEach, expect, it, vi } from 'vitest';
import { lightenScrolling } from '../../src/terminal/scrollWork';
import { closeRealView, openRealView } from './realView';

afterEach(closeRealView);

interface Core {
  _viewport: object;
  _renderService: object;
}

// What it wraps lies inside the view: this fails, rather than letting every scrolled line cost
// its full price again, when an update of the view moves it.
it('a scroll moves the scroll bar once a frame, and selection redraws wait for a selection', async () => {
  const term = openRealView().term;
  const core = (term as unknown as { _core: Core })._core;
  const scrollBarMoves = vi.spyOn(Object.getPrototypeOf(core._viewport), '_sync');
  const selectionRedraws = vi.spyOn(Object.getPrototypeOf(core._renderService), 'handleSelectionChanged');
  const stop = lightenScrolling(term);
  const frame = () => vi.advanceTimersByTimeAsync(20);
  const scroll = async () => {
    term.write('line\r\n'.repeat(40));
    await frame();
    await frame();
  };

  await scroll();
  expect(scrollBarMoves.mock.calls.filter((c) => c.length === 0).length).toBeLessThanOrEqual(2);
  expect(selectionRedraws).not.toHaveBeenCalled();

  term.selectAll();
  await frame();
  expect(selectionRedraws).toHaveBeenCalledTimes(1);
  term.clearSelection();
  await frame();
  // The cleared selection is taken off the screen; later scrolls ask for nothing.
  expect(selectionRedraws).toHaveBeenCalledTimes(2);
  expect(selectionRedraws.mock.calls[1][0]).toBeUndefined();
  await scroll();
  expect(selectionRedraws).toHaveBeenCalledTimes(2);

  stop();
  scrollBarMoves.mockClear();
  await scroll();
  expect(scrollBarMoves.mock.calls.length).toBeGreaterThan(30);
  expect(selectionRedraws.mock.calls.length).toBeGreaterThan(2);
});
