// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { BEHIND_FRAME_MS, FramePacer, STALLED_FRAME_MS, drawStalledFrames, paceFrames } from '../../src/terminal/framePacing';
import { closeRealView, openRealView } from './realView';

describe('FramePacer', () => {
  it.each([
    { name: 'a view that keeps up draws at once, even right after a frame', behind: false, since: 0, want: 0 },
    { name: 'a view behind waits out the rest of the interval', behind: true, since: 40, want: BEHIND_FRAME_MS - 40 },
    { name: 'a view behind draws once the interval has passed', behind: true, since: BEHIND_FRAME_MS, want: 0 },
  ])('$name', ({ behind, since, want }) => {
    let now = 1000;
    const pacer = new FramePacer(() => now);
    pacer.drawn();
    now += since;
    expect(pacer.delay(behind)).toBe(want);
  });

  it('the first frame of a view behind is drawn at once', () => {
    expect(new FramePacer(() => 0).delay(true)).toBe(0);
  });
});

describe('paceFrames on a real view', () => {
  afterEach(closeRealView);

  // The pacing reaches into the view's frame scheduler: this fails, rather than letting the view
  // silently draw every frame again, when an update of the view moves what it wraps.
  it('while behind, frames are put off and the screen is still drawn once their time comes', async () => {
    const view = openRealView();
    const term = view.term;
    const host = view.host;
    const screen = () => host.querySelector('.xterm-rows')?.textContent ?? '';
    const frames: number[] = [];
    term.onRender(() => frames.push(performance.now()));
    let behind = true;
    const stop = paceFrames(term, () => behind);
    const write = (text: string) => term.write(text);
    const settle = () => vi.advanceTimersByTimeAsync(20);

    write('first\r\n');
    await settle();
    expect(frames).toHaveLength(1);
    // More output right after: its frame waits for the interval, and then shows it.
    write('second\r\n');
    await settle();
    expect(frames).toHaveLength(1);
    expect(screen()).not.toContain('second');
    await vi.advanceTimersByTimeAsync(BEHIND_FRAME_MS);
    expect(frames).toHaveLength(2);
    expect(frames[1] - frames[0]).toBeGreaterThanOrEqual(BEHIND_FRAME_MS);
    expect(screen()).toContain('second');

    // Caught up: the next frame comes at once again.
    behind = false;
    write('third\r\n');
    await settle();
    expect(frames).toHaveLength(3);

    // Stopped: a frame put off is drawn at once, and the view draws every frame as before.
    behind = true;
    write('fourth\r\n');
    await settle();
    expect(screen()).not.toContain('fourth');
    stop();
    await settle();
    expect(screen()).toContain('fourth');
    write('fifth');
    await settle();
    expect(screen()).toContain('fifth');
  });
});

describe('drawStalledFrames on a real view', () => {
  afterEach(closeRealView);

  // An engine that takes requests for frames and never runs them, as after a flood.
  const stallFrames = () => {
    let id = 1_000_000;
    return vi.spyOn(window, 'requestAnimationFrame').mockImplementation(() => ++id);
  };

  it('a frame the engine does not give is drawn from a timer; one it gives is drawn once', async () => {
    const view = openRealView();
    const term = view.term;
    const screen = () => view.host.querySelector('.xterm-rows')?.textContent ?? '';
    let frames = 0;
    term.onRender(() => frames++);
    const stop = drawStalledFrames(term);

    term.write('given\r\n');
    await vi.advanceTimersByTimeAsync(20);
    expect(screen()).toContain('given');
    await vi.advanceTimersByTimeAsync(STALLED_FRAME_MS * 2);
    expect(frames).toBe(1);

    const stalled = stallFrames();
    term.write('stalled\r\n');
    await vi.advanceTimersByTimeAsync(STALLED_FRAME_MS - 10);
    expect(screen()).not.toContain('stalled');
    await vi.advanceTimersByTimeAsync(10);
    expect(screen()).toContain('stalled');

    // The first frame given, the last one of the output not: the last is watched in turn.
    stalled.mockRestore();
    term.write('one\r\n');
    await vi.advanceTimersByTimeAsync(20);
    expect(screen()).toContain('one');
    stallFrames();
    term.write('last');
    await vi.advanceTimersByTimeAsync(STALLED_FRAME_MS * 2);
    expect(screen()).toContain('last');

    // Stopped: the view waits for the engine's frames again.
    stop();
    term.write(' after');
    await vi.advanceTimersByTimeAsync(STALLED_FRAME_MS * 2);
    expect(screen()).not.toContain('after');
  });

  it('a hidden page is not drawn', async () => {
    const view = openRealView();
    const term = view.term;
    const screen = () => view.host.querySelector('.xterm-rows')?.textContent ?? '';
    drawStalledFrames(term);
    // The frame the view asked for when it opened, given.
    await vi.advanceTimersByTimeAsync(20);
    vi.spyOn(document, 'hidden', 'get').mockReturnValue(true);
    stallFrames();
    term.write('hidden');
    await vi.advanceTimersByTimeAsync(STALLED_FRAME_MS * 2);
    expect(screen()).not.toContain('hidden');
  });
});
