// Blinking (the terminal cursor, the carets of the brand word) stops a while after the user's last
// key or click, as a desktop's own text cursors do, and starts again with the next one. Every blink
// repaints the window and keeps the web view's frame clock running for a while after it, which on
// a software renderer costs an idle window a good part of a core.

/** How long blinking goes on after the last input: the desktop's usual blink timeout. */
export const BLINK_REST_AFTER_MS = 10_000;
/** The class the document root carries while blinking rests. */
export const BLINK_REST_CLASS = 'blink-rest';

export interface BlinkClock {
  now(): number;
  later(fn: () => void, ms: number): void;
}

/** Whether blinking rests now, and a way to hear when that changes. */
export interface BlinkSignal {
  resting(): boolean;
  subscribe(listener: () => void): () => void;
}

export class BlinkRest implements BlinkSignal {
  private isResting = false;
  private lastInput: number;
  private armed = false;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly clock: BlinkClock) {
    this.lastInput = clock.now();
    this.arm(BLINK_REST_AFTER_MS);
  }

  /** A key or a click: blinking goes on, and rests again BLINK_REST_AFTER_MS after the last one. */
  input(): void {
    this.lastInput = this.clock.now();
    // One timer at a time, checked when it fires, rather than one per keystroke.
    if (!this.armed) this.arm(BLINK_REST_AFTER_MS);
    if (this.isResting) this.set(false);
  }

  resting(): boolean {
    return this.isResting;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private arm(ms: number): void {
    this.armed = true;
    this.clock.later(() => {
      this.armed = false;
      const left = this.lastInput + BLINK_REST_AFTER_MS - this.clock.now();
      if (left > 0) this.arm(left);
      else this.set(true);
    }, ms);
  }

  private set(resting: boolean): void {
    this.isResting = resting;
    for (const listener of this.listeners) listener();
  }
}

/** Never rests: for views that run without a page around them (tests, a page not started yet). */
export const ALWAYS_BLINKING: BlinkSignal = { resting: () => false, subscribe: () => () => undefined };

/** Rests blinking in `win` after its user's last key or click; the root carries BLINK_REST_CLASS meanwhile. */
export function startBlinkRest(win: Window): BlinkSignal {
  const rest = new BlinkRest({ now: () => Date.now(), later: (fn, ms) => void win.setTimeout(fn, ms) });
  const input = () => rest.input();
  for (const type of ['keydown', 'pointerdown', 'focus'] as const) win.addEventListener(type, input, true);
  rest.subscribe(() => win.document.documentElement.classList.toggle(BLINK_REST_CLASS, rest.resting()));
  return rest;
}
