/**
 * How far ahead of its parser a terminal view is given output. What the view was given cannot be
 * skipped, so this bounds what an interrupt still has to draw: on a loaded machine 256 KiB of
 * short lines took over a second to parse, while a smaller lead left the output rate as it was.
 */
export const IN_FLIGHT_BYTES = 32_768;

export interface QueueSink {
  /** Hands a chunk to the view; `done` once the view has parsed it. */
  write(chunk: Uint8Array, session: string | undefined, done: () => void): void;
  /** Output of `session` that was skipped, never drawn: it counts as consumed. */
  skipped(session: string | undefined, bytes: number): void;
  /** Tells the user, in the view, that output was skipped here. */
  marker(): void;
}

interface Waiting {
  chunk: Uint8Array;
  session: string | undefined;
}

/**
 * Output on its way into a pane's view. The view is given chunks only a little ahead of what it
 * has parsed and the rest waits here, so that an interrupt typed while the view is behind can skip
 * what is no longer wanted, the way a terminal that cannot keep up skips frames: the back end's
 * log and ring still hold every byte.
 */
export class PaneOutputQueue {
  private waiting: Waiting[] = [];
  private waitingBytes = 0;
  private inFlight = 0;
  // While the view catches up after an interrupt: how much of what waits it keeps.
  private trimKeepBytes: number | null = null;

  constructor(private readonly sink: QueueSink) {}

  /** Output given to the view and not yet parsed, and output waiting to be given. */
  backlog(): number {
    return this.inFlight + this.waitingBytes;
  }

  push(chunk: Uint8Array, session: string | undefined): void {
    if (this.waiting.length === 0 && this.inFlight < IN_FLIGHT_BYTES) {
      this.send(chunk, session);
      return;
    }
    this.waiting.push({ chunk, session });
    this.waitingBytes += chunk.length;
    // The output already on its way when the key was typed (the back end may have megabytes of it
    // in flight) is skipped the same way, behind the same marker, until the view has caught up.
    if (this.trimKeepBytes !== null && this.waitingBytes > this.trimKeepBytes) this.skipBeyond(this.trimKeepBytes);
  }

  /**
   * Ctrl+C or Ctrl+Z: of what waits, keeps about the last `keepBytes` (from a line start, so the
   * view resumes on a whole line) and skips the rest behind a marker.
   */
  interrupt(keepBytes: number): void {
    if (this.waitingBytes <= keepBytes) return;
    this.trimKeepBytes = keepBytes;
    this.sink.marker();
    this.skipBeyond(keepBytes);
  }

  dispose(): void {
    this.waiting = [];
    this.waitingBytes = 0;
    this.trimKeepBytes = null;
  }

  private skipBeyond(keepBytes: number): void {
    let skip = this.waitingBytes - keepBytes;
    const kept: Waiting[] = [];
    const skippedBySession = new Map<string | undefined, number>();
    for (const item of this.waiting) {
      if (skip <= 0) {
        kept.push(item);
        continue;
      }
      let cut = Math.min(skip, item.chunk.length);
      if (cut < item.chunk.length) {
        const newline = item.chunk.indexOf(0x0a, cut);
        cut = newline < 0 ? item.chunk.length : newline + 1;
      }
      skippedBySession.set(item.session, (skippedBySession.get(item.session) ?? 0) + cut);
      // A cut inside a chunk lands after a newline; one at its end leaves the next chunk whole.
      skip = cut === item.chunk.length && skip > item.chunk.length ? skip - cut : 0;
      if (cut < item.chunk.length) kept.push({ chunk: item.chunk.subarray(cut), session: item.session });
    }
    this.waiting = [];
    this.waitingBytes = 0;
    for (const [session, bytes] of skippedBySession) this.sink.skipped(session, bytes);
    // What is kept fits the tail, so pushing it back skips nothing more.
    for (const item of kept) this.push(item.chunk, item.session);
  }

  private send(chunk: Uint8Array, session: string | undefined): void {
    this.inFlight += chunk.length;
    this.sink.write(chunk, session, () => {
      this.inFlight -= chunk.length;
      this.drain();
    });
  }

  private drain(): void {
    while (this.waiting.length > 0 && this.inFlight < IN_FLIGHT_BYTES) {
      const next = this.waiting.shift()!;
      this.waitingBytes -= next.chunk.length;
      this.send(next.chunk, next.session);
    }
    // Caught up: output from now on is after the interrupt, and is all shown.
    if (this.waiting.length === 0) this.trimKeepBytes = null;
  }
}
