import { BufferPack, terminalPackView } from './bufferPack';
import { CopyModeController } from './copyMode';
import type { SessionBus } from './deps';
import { ShellMarks, terminalMarkView } from './marks';
import type { OpenedView } from './openView';
import { OutputHold } from './outputHold';
import { PaneOutputQueue } from './outputQueue';
import type { PaneLive } from './paneLive';
import { ViewModes } from './viewModes';

export interface OutputContext {
  bus: Pick<SessionBus, 'ackConsumed'>;
  /** Output the view has parsed, for agent tracking. */
  drawn(chunk: Uint8Array): void;
  /** Whether the pane is in copy mode, which keeps its buffer from being packed. */
  inCopyMode(): boolean;
  /** The words that stand for output an interrupt skipped. */
  skippedText(): string;
}

/**
 * The pane's live record around an opened view: its marks, copy mode and modes, and the output
 * path from the session's bytes (held while composing, queued) into the view's buffer.
 */
export function createPaneLive(view: OpenedView, ctx: OutputContext): PaneLive {
  const { term, serialize } = view;
  const buf = () => term.buffer.active;
  const marks = new ShellMarks(terminalMarkView(term));
  const copyMode = new CopyModeController({
    get rows() { return term.rows; },
    get cols() { return term.cols; },
    lineCount: () => buf().length,
    lineText: (r) => buf().getLine(r)?.translateToString(true) ?? '',
    viewportTop: () => buf().viewportY,
    scrollToLine: (l) => term.scrollToLine(l),
    select: (c, r, n) => term.select(c, r, n),
    clearSelection: () => term.clearSelection(),
  });
  const modes = new ViewModes(term.parser, () => term.rows);
  const pack = new BufferPack(
    terminalPackView(term, serialize, modes, marks, () => live.queue.backlog() > 0 || live.restoring || ctx.inCopyMode()),
  );
  const live: PaneLive = {
    ...view, marks, modes, pack, copyMode,
    hold: new OutputHold((chunk) => live.queue.push(chunk, live.sessionId)),
    queue: new PaneOutputQueue({
      write: (chunk, session, done) => writeChunk(chunk, session, done),
      skipped: (session, bytes) => {
        if (!live.mounted || live.sessionId !== session || !session) return;
        live.position += bytes;
        ctx.bus.ackConsumed(session, bytes);
      },
      marker: () => pack.write(`\r\n\x1b[0;2m${ctx.skippedText()}\x1b[0m\r\n`),
    }),
    sessionId: undefined, position: 0, savedSelection: '', deferredFit: false,
    restoring: false, dirty: false, mounted: true, transcript: null, joiner: null,
  };

  function writeChunk(chunk: Uint8Array, session: string | undefined, done: () => void) {
    live.transcript = null;
    live.dirty = true;
    pack.write(chunk, () => {
      // Once parsed, so that the screen agent tracking reads has the chunk drawn in it.
      if (live.mounted) ctx.drawn(chunk);
      done();
      // Acknowledged only once parsed, so the back end's flow control follows drawing.
      if (!live.mounted || live.sessionId !== session || !session) return;
      live.position += chunk.length;
      ctx.bus.ackConsumed(session, chunk.length);
    });
  }
  return live;
}

/** Disposes the live record's own parts and then the view, once every listener on them is gone. */
export function disposePaneLive(live: PaneLive): void {
  live.hold.dispose();
  live.queue.dispose();
  live.marks.dispose();
  live.pack.dispose();
  live.modes.dispose();
  live.term.dispose();
}
