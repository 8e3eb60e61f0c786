/** The part of the view that copy mode moves over. */
export interface CopyModeView {
  readonly rows: number;
  readonly cols: number;
  /** Number of lines in the buffer, scrollback included. */
  lineCount(): number;
  lineText(row: number): string;
  viewportTop(): number;
  scrollToLine(line: number): void;
  select(column: number, row: number, length: number): void;
  clearSelection(): void;
}

export interface CopyModeKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
}

export type CopyModeResult = 'exit' | 'copy' | 'handled';

const isBlank = (ch: string | undefined): boolean => ch === undefined || ch === ' ' || ch === '\t' || ch === '';

export class CopyModeController {
  row = 0;
  col = 0;
  anchor: { row: number; col: number } | null = null;

  constructor(private readonly view: CopyModeView) {}

  start(): void {
    this.row = Math.max(0, this.view.lineCount() - 1);
    this.col = 0;
    this.anchor = null;
    this.moveTo(this.row, this.col);
  }

  stop(): void {
    this.anchor = null;
    this.view.clearSelection();
  }

  handle(ev: CopyModeKey): CopyModeResult {
    const ctrl = ev.ctrlKey || ev.metaKey;
    const half = Math.max(1, Math.floor(this.view.rows / 2));
    if (ctrl) {
      if (ev.key === 'u' || ev.key === 'U') this.moveTo(this.row - half, this.col);
      else if (ev.key === 'd' || ev.key === 'D') this.moveTo(this.row + half, this.col);
      return 'handled';
    }
    switch (ev.key) {
      case 'Escape':
      case 'q':
        return 'exit';
      case 'y':
      case 'Enter':
        return 'copy';
      case 'v':
        this.anchor = this.anchor ? null : { row: this.row, col: this.col };
        this.drawSelection();
        return 'handled';
      case 'h':
      case 'ArrowLeft':
        this.moveTo(this.row, this.col - 1);
        return 'handled';
      case 'l':
      case 'ArrowRight':
        this.moveTo(this.row, this.col + 1);
        return 'handled';
      case 'k':
      case 'ArrowUp':
        this.moveTo(this.row - 1, this.col);
        return 'handled';
      case 'j':
      case 'ArrowDown':
        this.moveTo(this.row + 1, this.col);
        return 'handled';
      case 'PageUp':
        this.moveTo(this.row - this.view.rows, this.col);
        return 'handled';
      case 'PageDown':
        this.moveTo(this.row + this.view.rows, this.col);
        return 'handled';
      case '0':
      case 'Home':
        this.moveTo(this.row, 0);
        return 'handled';
      case '$':
      case 'End':
        this.moveTo(this.row, Math.max(0, this.view.lineText(this.row).trimEnd().length - 1));
        return 'handled';
      case 'g':
        this.moveTo(0, this.col);
        return 'handled';
      case 'G':
        this.moveTo(this.view.lineCount() - 1, this.col);
        return 'handled';
      case 'w':
        this.moveTo(this.row, this.wordStep(1));
        return 'handled';
      case 'b':
        this.moveTo(this.row, this.wordStep(-1));
        return 'handled';
      default:
        return 'handled';
    }
  }

  private wordStep(dir: 1 | -1): number {
    const text = this.view.lineText(this.row);
    const last = this.view.cols - 1;
    let c = this.col;
    const inside = (i: number) => i >= 0 && i <= last;
    while (inside(c + dir) && !isBlank(text[c])) c += dir;
    while (inside(c + dir) && isBlank(text[c])) c += dir;
    if (dir < 0) while (c > 0 && !isBlank(text[c - 1])) c -= 1;
    return Math.min(last, Math.max(0, c));
  }

  private moveTo(row: number, col: number): void {
    this.row = Math.min(Math.max(0, this.view.lineCount() - 1), Math.max(0, row));
    this.col = Math.min(this.view.cols - 1, Math.max(0, col));
    const top = this.view.viewportTop();
    if (this.row < top) this.view.scrollToLine(this.row);
    else if (this.row > top + this.view.rows - 1) this.view.scrollToLine(this.row - this.view.rows + 1);
    this.drawSelection();
  }

  private drawSelection(): void {
    const cols = this.view.cols;
    const here = this.row * cols + this.col;
    if (!this.anchor) {
      this.view.select(this.col, this.row, 1);
      return;
    }
    const there = this.anchor.row * cols + this.anchor.col;
    const from = Math.min(here, there);
    const to = Math.max(here, there);
    this.view.select(from % cols, Math.floor(from / cols), to - from + 1);
  }
}
