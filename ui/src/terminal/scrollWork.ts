import type { Terminal } from '@xterm/xterm';

type SelectionPoint = [number, number] | undefined;

interface RenderService {
  handleSelectionChanged(start: SelectionPoint, end: SelectionPoint, columnSelectMode: boolean): void;
}

interface Viewport {
  _sync(ydisp?: number): void;
}

// The view offers no public way to change either, so both are wrapped where @xterm/xterm 6.0.0
// (pinned) has them; where one is missing, the view works as before.
function internals(term: Terminal): { render: RenderService | null; viewport: Viewport | null } {
  const core = (term as unknown as { _core?: { _renderService?: Partial<RenderService>; _viewport?: Partial<Viewport> } })._core;
  const render = typeof core?._renderService?.handleSelectionChanged === 'function' ? (core._renderService as RenderService) : null;
  const viewport = typeof core?._viewport?._sync === 'function' ? (core._viewport as Viewport) : null;
  return { render, viewport };
}

/**
 * Takes two costs off every line the view scrolls by. On each scroll the view asks for its
 * selection to be drawn again, and its renderer answers with every row, once a frame and outside
 * the frame pacing, even when nothing is selected: such a request now goes through only while a
 * selection is on screen or has just left it. And the view moves its scroll bar on each line,
 * each move restarting the bar's fade-out timer: the bar now follows at most once a frame.
 * Call it once the view is open; answers the function that stops it.
 */
export function lightenScrolling(term: Terminal): () => void {
  const { render, viewport } = internals(term);
  const stops: (() => void)[] = [];

  if (render) {
    const redraw = render.handleSelectionChanged;
    let selectionDrawn = false;
    render.handleSelectionChanged = function (start, end, columnSelectMode) {
      const selection = start !== undefined || end !== undefined;
      if (!selection && !selectionDrawn) return;
      selectionDrawn = selection;
      redraw.call(this, start, end, columnSelectMode);
    };
    stops.push(() => {
      render.handleSelectionChanged = redraw;
    });
  }

  if (viewport) {
    const sync = viewport._sync;
    let frame: number | null = null;
    // Called without a position for a scroll of the buffer, which it follows; with one, it is the
    // view's own queued sync, left as it was.
    viewport._sync = function (...position: [number?]) {
      if (position.length > 0) {
        sync.apply(this, position);
        return;
      }
      frame ??= requestAnimationFrame(() => {
        frame = null;
        sync.call(viewport);
      });
    };
    stops.push(() => {
      viewport._sync = sync;
      if (frame === null) return;
      cancelAnimationFrame(frame);
      frame = null;
      sync.call(viewport);
    });
  }

  return () => {
    for (const stop of stops) stop();
  };
}
