import type { Terminal } from '@xterm/xterm';

/** How often a view that is behind its output draws, at most. */
export const BEHIND_FRAME_MS = 250;

/**
 * When a frame asked for now may be drawn: at once while the view keeps up with its output, and
 * while it is behind, no sooner than BEHIND_FRAME_MS after the last one. Each frame of a view
 * costs the same whatever it shows, so a view drawing every frame during a flood spends most of
 * its time on screens nobody can read and reaches the end later: a terminal that cannot keep up
 * draws fewer frames instead.
 */
export class FramePacer {
  private lastFrame = -Infinity;

  constructor(private readonly now: () => number) {}

  /** Milliseconds to wait before drawing; 0 to draw now. */
  delay(behind: boolean): number {
    if (!behind) return 0;
    return Math.max(0, this.lastFrame + BEHIND_FRAME_MS - this.now());
  }

  drawn(): void {
    this.lastFrame = this.now();
  }
}

/** The part of the view's renderer that draws the rows a frame changed. */
interface RenderDebouncer {
  _renderCallback: (start: number, end: number) => void;
}

// The view offers no public way to draw less often, so the pacing wraps the function its frame
// scheduler calls to draw; the path to it is that of @xterm/xterm 6.0.0 (pinned). Where it is
// missing, the view draws every frame as before.
function renderDebouncer(term: Terminal): RenderDebouncer | null {
  const debouncer = (term as unknown as { _core?: { _renderService?: { _renderDebouncer?: unknown } } })._core
    ?._renderService?._renderDebouncer as Partial<RenderDebouncer> | undefined;
  return typeof debouncer?._renderCallback === 'function' ? (debouncer as RenderDebouncer) : null;
}

/**
 * Makes `term` draw at most every BEHIND_FRAME_MS while `behind()` holds; a frame put off is drawn
 * whole once its time comes. Answers the function that stops it.
 */
export function paceFrames(term: Terminal, behind: () => boolean, pacer = new FramePacer(() => performance.now())): () => void {
  const debouncer = renderDebouncer(term);
  if (!debouncer) return () => undefined;
  const draw = debouncer._renderCallback;
  let timer: ReturnType<typeof setTimeout> | null = null;
  debouncer._renderCallback = (start, end) => {
    const wait = pacer.delay(behind());
    if (wait === 0) {
      pacer.drawn();
      draw(start, end);
      return;
    }
    // What scrolled by meanwhile moves every row: the put-off frame draws them all.
    timer ??= setTimeout(() => {
      timer = null;
      term.refresh(0, term.rows - 1);
    }, wait);
  };
  return () => {
    debouncer._renderCallback = draw;
    if (timer === null) return;
    clearTimeout(timer);
    timer = null;
    term.refresh(0, term.rows - 1);
  };
}
