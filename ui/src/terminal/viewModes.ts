import type { IParser } from '@xterm/xterm';

/**
 * What the escape-sequence text of a buffer does not carry: the text rebuilds cells, the mouse
 * tracking mode and a few others, but not a hidden cursor, the mouse's report encoding, the
 * cursor's shape, a scroll region or a line-drawing character set. The watch follows the
 * sequences that set them as the view parses its output (and leaves them to the view).
 */
export class ViewModes {
  private cursorHidden = false;
  private mouseEncoding: number | null = null;
  private cursorShape: number | null = null;
  private scrollRegion = false;
  private lineDrawing = false;
  private readonly handlers: { dispose(): void }[];

  constructor(parser: IParser, rows: () => number) {
    const observe = (take: (params: (number | number[])[]) => void) => (params: (number | number[])[]) => {
      take(params);
      return false;
    };
    this.handlers = [
      parser.registerCsiHandler({ prefix: '?', final: 'h' }, observe((p) => this.setPrivate(p, true))),
      parser.registerCsiHandler({ prefix: '?', final: 'l' }, observe((p) => this.setPrivate(p, false))),
      parser.registerCsiHandler({ intermediates: ' ', final: 'q' }, observe((p) => {
        // No parameter at all asks for the blinking block, as 1 does; 0 is the user's own shape.
        const shape = p.length === 0 ? 1 : first(p);
        this.cursorShape = shape > 0 ? shape : null;
      })),
      parser.registerCsiHandler({ final: 'r' }, observe((p) => {
        const top = first(p);
        const bottom = typeof p[1] === 'number' ? p[1] : 0;
        this.scrollRegion = top > 1 || (bottom > 0 && bottom < rows());
      })),
      // As the view has it: a soft reset shows the cursor and leaves the mouse's encoding, a full
      // one clears the encoding and leaves the cursor as it was.
      parser.registerCsiHandler({ intermediates: '!', final: 'p' }, observe(() => {
        this.cursorHidden = false;
        this.resetShared();
      })),
      parser.registerEscHandler({ final: 'c' }, () => {
        this.mouseEncoding = null;
        this.resetShared();
        return false;
      }),
      parser.registerEscHandler({ intermediates: '(', final: '0' }, () => {
        this.lineDrawing = true;
        return false;
      }),
      parser.registerEscHandler({ intermediates: '(', final: 'B' }, () => {
        this.lineDrawing = false;
        return false;
      }),
    ];
  }

  /** Sequences that set again what the buffer's text leaves out. */
  replay(): string {
    let text = '';
    if (this.mouseEncoding !== null) text += `\x1b[?${this.mouseEncoding}h`;
    if (this.cursorShape !== null) text += `\x1b[${this.cursorShape} q`;
    if (this.cursorHidden) text += '\x1b[?25l';
    return text;
  }

  /**
   * Whether the view holds state its text could not rebuild: a scroll region (setting one again
   * moves the cursor) or line-drawing characters still selected.
   */
  holdsUnrebuildable(): boolean {
    return this.scrollRegion || this.lineDrawing;
  }

  dispose(): void {
    for (const h of this.handlers) h.dispose();
  }

  private setPrivate(params: (number | number[])[], on: boolean): void {
    for (const p of params) {
      if (p === 25) this.cursorHidden = !on;
      else if (p === 1005 || p === 1006 || p === 1016) {
        if (on) this.mouseEncoding = p;
        else if (this.mouseEncoding === p) this.mouseEncoding = null;
      }
    }
  }

  private resetShared(): void {
    this.cursorShape = null;
    this.scrollRegion = false;
    this.lineDrawing = false;
  }
}

function first(params: (number | number[])[]): number {
  return typeof params[0] === 'number' ? params[0] : 0;
}
