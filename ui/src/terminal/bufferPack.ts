import type { Terminal } from '@xterm/xterm';
import type { SerializeAddon } from '@xterm/addon-serialize';
import type { MarkLines, ShellMarks } from './marks';
import type { ViewModes } from './viewModes';

/** How long a view stays out of sight, with nothing written to it, before it packs its buffer. */
export const PACK_AFTER_MS = 30_000;
// Output that comes now and then, a little less often than that, would have the view pack and
// rebuild its lines each time: each rebuild for output doubles the wait, up to this many times it.
const PACK_AFTER_MAX_FACTOR = 16;
/** A buffer with fewer lines of scrollback than this is not worth packing. */
export const PACK_MIN_SCROLLBACK = 500;

// The lines are turned into text and back a slice at a time, so that a view packing or rebuilding
// ten thousand lines never holds up the page for long: this many lines to a part of the text, and
// at most this long on them before the page gets its turn.
const LINES_PER_PART = 250;
const SLICE_MS = 8;
// What the view is given to parse at once while rebuilding: a part of this many characters.
const REBUILD_PART_CHARS = 65_536;

// Packing starts the buffer anew, which lets go of its lines.
const FULL_RESET = '\x1bc';
// Drawing waits until the last part is parsed, so that no frame shows the lines half rebuilt.
const DRAW_AT_END = '\x1b[?2026h';
const DRAW_NOW = '\x1b[?2026l';
const SGR_RESET = '\x1b[0m';
// The rebuild empties the packed buffer without a full reset: that would blank the drawn rows at
// once, whatever the drawing mode, and the view would show an empty screen until the lines are
// whole. The packed buffer holds its screen and modes only, as the rebuilt text sets them again.
const EMPTY_BUFFER = SGR_RESET + '\x1b[H\x1b[2J\x1b[3J';

export interface PackView {
  /**
   * The whole buffer as text that rebuilds it (screen, scrollback and modes), a part at a time,
   * read from the buffer as each is asked for; null once the buffer changed in between.
   */
  textParts(): Iterator<string | null, void>;
  /** The screen alone as such text. */
  screenText(): string;
  /** Sequences that set again what the text leaves out. */
  modes(): string;
  /** Whether the view could give up its lines now and rebuild them alike. */
  canPack(): boolean;
  write(data: string | Uint8Array, done?: () => void): void;
  /** Where the marks stand; the view lets go of them. */
  takeMarks(): MarkLines;
  placeMarks(lines: MarkLines): void;
}

interface Packed {
  text: string;
  modes: string;
  marks: MarkLines;
}

/**
 * A view whose tab stays in the background gives up its lines: it keeps the escape-sequence text
 * that rebuilds them, a tenth of their memory or less, and keeps only its screen drawn, so that
 * it looks the same when shown. Showing it, or writing anything to it, rebuilds the lines first.
 * Every write to the view goes through `write`, which keeps that order.
 */
export class BufferPack {
  private hidden = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private packed: Packed | null = null;
  private rebuilding = false;
  private writes = 0;
  private waitMs: number;

  constructor(
    private readonly view: PackView,
    private readonly afterMs = PACK_AFTER_MS,
  ) {
    this.waitMs = afterMs;
  }

  write(data: string | Uint8Array, done?: () => void): void {
    if (this.unpack()) this.waitMs = Math.min(this.waitMs * 2, this.afterMs * PACK_AFTER_MAX_FACTOR);
    this.writes++;
    this.view.write(data, done);
    if (this.hidden) this.arm();
  }

  hide(): void {
    this.hidden = true;
    this.arm();
  }

  /** Answers whether the lines are being rebuilt: the view's size should change only after. */
  show(): boolean {
    this.hidden = false;
    this.waitMs = this.afterMs;
    this.disarm();
    return this.unpack();
  }

  /** Runs `then` now, or once the lines being rebuilt are all parsed. */
  whenWhole(then: () => void): void {
    if (this.rebuilding) this.view.write('', then);
    else then();
  }

  /**
   * Runs a change the user makes to the lines (clearing them) once they are whole: lines still
   * being rebuilt would otherwise come back after it.
   */
  change(act: () => void): void {
    this.unpack();
    this.writes++;
    this.whenWhole(act);
  }

  /** The buffer's text while packed, else the live view's. */
  text(live: () => string): string {
    return this.packed?.text ?? live();
  }

  isPacked(): boolean {
    return this.packed !== null;
  }

  dispose(): void {
    // A packing under way stops at its next part.
    this.hidden = false;
    this.disarm();
    this.packed = null;
  }

  private arm(): void {
    this.disarm();
    this.timer = setTimeout(() => this.pack(), this.waitMs);
  }

  private disarm(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private pack(): void {
    this.timer = null;
    const writes = this.writes;
    // Once this empty write is parsed, so is everything written before it; anything written
    // since would come after the packing and is parsed into the lines it would throw away.
    this.view.write('', () => {
      if (this.stillResting(writes) && this.view.canPack()) this.takeParts(writes, this.view.textParts(), []);
    });
  }

  private stillResting(writes: number): boolean {
    return writes === this.writes && this.hidden && !this.packed;
  }

  private takeParts(writes: number, parts: Iterator<string | null, void>, taken: string[]): void {
    const until = performance.now() + SLICE_MS;
    for (;;) {
      const next = parts.next();
      if (next.done) break;
      if (next.value === null) return;
      taken.push(next.value);
      if (performance.now() >= until) {
        setTimeout(() => {
          if (this.stillResting(writes)) this.takeParts(writes, parts, taken);
        }, 0);
        return;
      }
    }
    const packed = { text: taken.join(''), modes: this.view.modes(), marks: this.view.takeMarks() };
    this.packed = packed;
    this.view.write(FULL_RESET + this.view.screenText() + packed.modes);
  }

  private unpack(): boolean {
    const packed = this.packed;
    if (!packed) return false;
    this.packed = null;
    // Parts cut at line ends, each parsed in one go: the page gets its turn between them.
    const { text } = packed;
    let from = 0;
    this.view.write(DRAW_AT_END + EMPTY_BUFFER);
    while (from < text.length) {
      const lineEnd = text.indexOf('\n', from + REBUILD_PART_CHARS);
      const to = lineEnd < 0 ? text.length : lineEnd + 1;
      this.view.write(text.slice(from, to));
      from = to;
    }
    this.rebuilding = true;
    this.view.write(packed.modes + DRAW_NOW, () => {
      this.rebuilding = false;
      this.view.placeMarks(packed.marks);
    });
    return true;
  }
}

/** The pack's view of a terminal; `busy` answers whether the pane has work of its own under way. */
export function terminalPackView(
  term: Terminal,
  serialize: SerializeAddon,
  modes: ViewModes,
  marks: ShellMarks,
  busy: () => boolean,
): PackView {
  return {
    textParts: () => textParts(term, serialize),
    screenText: () => serialize.serialize({ scrollback: 0 }),
    modes: () => modes.replay(),
    canPack: () => {
      const b = term.buffer.active;
      // Scrolled back, the user left a place in the lines to come back to.
      return (
        b.type === 'normal' &&
        b.viewportY === b.baseY &&
        b.baseY >= PACK_MIN_SCROLLBACK &&
        !term.hasSelection() &&
        !modes.holdsUnrebuildable() &&
        !busy()
      );
    },
    write: (data, done) => term.write(data, done),
    takeMarks: () => marks.take(),
    placeMarks: (lines) => marks.placeAgain(lines),
  };
}

/**
 * Whole lines of scrollback at a time as text of their own, each ending in a reset of colours and a
 * line end, then the last of them with the screen, cursor and modes: rebuilt in order, they give
 * the buffer that one text of it would. A part never starts on a line that continues the one above.
 */
function* textParts(term: Terminal, serialize: SerializeAddon): Generator<string | null, void> {
  const buffer = term.buffer.normal;
  const { length, baseY } = buffer;
  const cols = term.cols;
  let from = 0;
  for (;;) {
    let to = from + LINES_PER_PART;
    while (to < baseY && buffer.getLine(to)?.isWrapped) to++;
    if (to >= baseY) break;
    yield serialize.serialize({ range: { start: from, end: to - 1 }, excludeModes: true, excludeAltBuffer: true }) +
      SGR_RESET +
      '\r\n';
    from = to;
    if (buffer.length !== length || buffer.baseY !== baseY || term.cols !== cols) {
      yield null;
      return;
    }
  }
  yield serialize.serialize({ scrollback: baseY - from });
}
