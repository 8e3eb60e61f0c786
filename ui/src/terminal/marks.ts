import type { Terminal } from '@xterm/xterm';

/** A view marker: follows its buffer line and is disposed when the line leaves the scrollback. */
export interface LineMarker {
  readonly line: number;
  readonly isDisposed: boolean;
  dispose(): void;
}

export interface MarkView {
  /** A marker at the cursor's line, or undefined when the view cannot place one. */
  markCursorLine(): LineMarker | undefined;
  /** A marker at an absolute buffer line, or undefined when the view cannot place one. */
  markLine(line: number): LineMarker | undefined;
  /** Absolute buffer line of the cursor. */
  cursorLine(): number;
  viewportTop(): number;
  scrollToLine(line: number): void;
  /** Text of a buffer line with trailing blanks trimmed, or undefined beyond the buffer. */
  lineText(line: number): string | undefined;
}

/** The marks' view of a terminal's active buffer. */
export function terminalMarkView(term: Terminal): MarkView {
  const buf = () => term.buffer.active;
  return {
    markCursorLine: () => term.registerMarker(0),
    markLine: (l) => term.registerMarker(l - (buf().baseY + buf().cursorY)),
    cursorLine: () => buf().baseY + buf().cursorY,
    viewportTop: () => buf().viewportY,
    scrollToLine: (l) => term.scrollToLine(l),
    lineText: (l) => buf().getLine(l)?.translateToString(true),
  };
}

const PROMPT_MARKS_MAX = 600;
const PROMPT_MARKS_KEEP = 500;
const OUTPUT_RECORDS_MAX = 100;
const OUTPUT_RECORDS_KEEP = 80;

interface OutputRecord {
  start: LineMarker;
  endLine: number;
}

/** Where a pane's marks stand, as absolute buffer lines. */
export interface MarkLines {
  prompts: number[];
  outputStart: number | null;
  records: { start: number; endLine: number }[];
}

/** Prompt marks and command-output records of one pane. */
export class ShellMarks {
  private prompts: LineMarker[] = [];
  private outputStart: LineMarker | null = null;
  private records: OutputRecord[] = [];

  constructor(private readonly view: MarkView) {}

  addPrompt(): void {
    const marker = this.view.markCursorLine();
    if (!marker) return;
    const newest = this.prompts[this.prompts.length - 1];
    if (newest && !newest.isDisposed && newest.line === marker.line) {
      marker.dispose();
      return;
    }
    this.prompts.push(marker);
    if (this.prompts.length > PROMPT_MARKS_MAX) this.prompts = this.liveMarks().slice(-PROMPT_MARKS_KEEP);
  }

  outputStarted(): void {
    this.outputStart?.dispose();
    this.outputStart = this.view.markCursorLine() ?? null;
  }

  outputEnded(): void {
    const start = this.outputStart;
    this.outputStart = null;
    if (!start || start.isDisposed) return;
    this.records.push({ start, endLine: this.view.cursorLine() });
    if (this.records.length > OUTPUT_RECORDS_MAX) this.records = this.records.slice(-OUTPUT_RECORDS_KEEP);
  }

  jump(direction: -1 | 1): void {
    const lines = this.liveMarks()
      .map((m) => m.line)
      .sort((a, b) => a - b);
    if (lines.length === 0) return;
    const top = this.view.viewportTop();
    const target = direction < 0 ? lines.filter((l) => l < top).pop() : lines.find((l) => l > top);
    if (target !== undefined) this.view.scrollToLine(target);
  }

  lastOutput(): string {
    this.records = this.records.filter((r) => !r.start.isDisposed);
    const record = this.records[this.records.length - 1];
    let from: number;
    let to: number;
    if (record) {
      from = record.start.line;
      to = record.endLine - 1;
    } else {
      const lines = this.liveMarks()
        .map((m) => m.line)
        .sort((a, b) => a - b);
      if (lines.length >= 2) {
        from = lines[lines.length - 2] + 1;
        to = lines[lines.length - 1] - 1;
      } else if (lines.length === 1) {
        from = lines[0] + 1;
        to = this.view.cursorLine() - 1;
      } else {
        return '';
      }
    }
    const out: string[] = [];
    for (let i = Math.max(0, from); i <= to; i++) {
      const text = this.view.lineText(i);
      if (text === undefined) break;
      out.push(text);
    }
    return out.join('\n').replace(/[ \t]+$/gm, '').replace(/\n+$/, '');
  }

  /**
   * Answers the lines the marks stand on, to place them again once the buffer is rebuilt alike,
   * and lets go of the markers: a marker keeps the buffer it was placed in alive.
   */
  take(): MarkLines {
    const live = (m: LineMarker | null) => (m && !m.isDisposed ? m.line : null);
    const lines = {
      prompts: this.liveMarks().map((m) => m.line),
      outputStart: live(this.outputStart),
      records: this.records.filter((r) => !r.start.isDisposed).map((r) => ({ start: r.start.line, endLine: r.endLine })),
    };
    this.dispose();
    return lines;
  }

  placeAgain(lines: MarkLines): void {
    this.dispose();
    const place = (line: number) => this.view.markLine(line);
    this.prompts = lines.prompts.map(place).filter((m): m is LineMarker => m !== undefined);
    this.outputStart = lines.outputStart === null ? null : (place(lines.outputStart) ?? null);
    for (const r of lines.records) {
      const start = place(r.start);
      if (start) this.records.push({ start, endLine: r.endLine });
    }
  }

  dispose(): void {
    for (const m of this.prompts) m.dispose();
    this.outputStart?.dispose();
    for (const r of this.records) r.start.dispose();
    this.prompts = [];
    this.records = [];
    this.outputStart = null;
  }

  private liveMarks(): LineMarker[] {
    this.prompts = this.prompts.filter((m) => !m.isDisposed);
    return this.prompts;
  }
}
