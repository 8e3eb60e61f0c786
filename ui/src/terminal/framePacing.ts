import type { Terminal } from '@xterm/xterm';

/**
 * How often a view that is behind its output draws, at most. Painted on the CPU, a frame of text
 * coloured on every line costs a good share of a quarter second: at four frames a second such a
 * flood took a third longer or more to reach its end than at two.
 */
export const BEHIND_FRAME_MS = 500;

/** How long a frame asked of the engine may wait before the view draws it from a timer instead. */
export const STALLED_FRAME_MS = 100;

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

/** The part of the view's renderer that asks for frames and draws the rows they changed. */
interface RenderDebouncer {
  _renderCallback: (start: number, end: number) => void;
  refresh(start: number | undefined, end: number | undefined, rowCount: number): void;
  _innerRefresh(): void;
  _animationFrame: number | undefined;
}

// The view offers no public way to draw less often, so the pacing wraps the function its frame
// scheduler calls to draw; the path to it is that of @xterm/xterm 6.0.0 (pinned). Where it is
// missing, the view draws every frame as before.
function renderDebouncer(term: Terminal): RenderDebouncer | null {
  const debouncer = (term as unknown as { _core?: { _renderService?: { _renderDebouncer?: unknown } } })._core
    ?._renderService?._renderDebouncer as Partial<RenderDebouncer> | undefined;
  return typeof debouncer?._renderCallback === 'function' &&
    typeof debouncer.refresh === 'function' &&
    typeof debouncer._innerRefresh === 'function'
    ? (debouncer as RenderDebouncer)
    : null;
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

/**
 * Draws every row of `term` now. A view shown again keeps the rows drawn when it was hidden (none
 * once its buffer was packed) until the engine reports it in sight, after the first paint: drawn
 * before that paint, it shows its screen from the first frame.
 */
export function drawRowsNow(term: Terminal): void {
  const debouncer = renderDebouncer(term);
  if (debouncer) debouncer._renderCallback(0, term.rows - 1);
  else term.refresh(0, term.rows - 1);
}

/**
 * Draws a frame of `term` that the engine was asked for and has not given within STALLED_FRAME_MS.
 * Painting on the CPU, the engine at times stops running animation-frame callbacks after a flood
 * of output until the next input event, and the screen kept a frame from the middle of the
 * output. A hidden page gets no frames on purpose and is left so. Answers the function that stops it.
 */
export function drawStalledFrames(term: Terminal): () => void {
  const debouncer = renderDebouncer(term);
  if (!debouncer) return () => undefined;
  const refresh = debouncer.refresh;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const watch = (asked: number) => {
    timer = setTimeout(() => {
      timer = null;
      const pending = debouncer._animationFrame;
      if (pending === undefined || document.hidden) return;
      // Given, and another asked for since: that one is watched in turn.
      if (pending !== asked) return watch(pending);
      cancelAnimationFrame(asked);
      debouncer._innerRefresh();
    }, STALLED_FRAME_MS);
  };
  debouncer.refresh = (start, end, rowCount) => {
    refresh.call(debouncer, start, end, rowCount);
    if (timer === null && debouncer._animationFrame !== undefined) watch(debouncer._animationFrame);
  };
  return () => {
    debouncer.refresh = refresh;
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
}
