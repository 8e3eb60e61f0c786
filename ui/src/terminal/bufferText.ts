// The text of a view's buffer as the user sees it, read cell by cell: blanks stay blanks however
// the program put them there (written spaces, cursor moves over cells never written, erasures).
import type { Terminal } from '@xterm/xterm';

/** What the buffer text is read from: the part of the view's buffer the reading needs. */
export interface TextBuffer {
  readonly length: number;
  readonly baseY: number;
  readonly cursorY: number;
  getLine(y: number): { readonly isWrapped: boolean; translateToString(trimRight?: boolean): string } | undefined;
}

export interface PaneScreen {
  /** One text per row of the screen, trailing blanks trimmed. */
  rows: string[];
  /** The cursor's row on the screen. */
  cursorRow: number;
}

// Written blanks are cells like any other to the view, so trimming is ours.
const trimEnd = (text: string) => text.replace(/\s+$/, '');

/** The screen: the buffer's last `rows` lines, not the scrolled viewport. */
export function screenOf(buffer: TextBuffer, rows: number): PaneScreen {
  const lines: string[] = [];
  for (let y = buffer.baseY; y < buffer.baseY + rows; y++) lines.push(trimEnd(buffer.getLine(y)?.translateToString(true) ?? ''));
  return { rows: lines, cursorRow: buffer.cursorY };
}

/**
 * Every line of the buffer, a row the view wrapped joined to the one it continues, trailing blanks
 * trimmed; trailing empty lines left out.
 */
export function bufferText(buffer: TextBuffer): string {
  const lines: string[] = [];
  for (let y = 0; y < buffer.length; y++) {
    const line = buffer.getLine(y);
    if (!line) continue;
    // Untrimmed, a row keeps its blanks up to the wrap.
    const text = line.translateToString(false);
    if (line.isWrapped && lines.length > 0) lines[lines.length - 1] += text;
    else lines.push(text);
  }
  const trimmed = lines.map(trimEnd);
  while (trimmed.length > 0 && trimmed[trimmed.length - 1] === '') trimmed.pop();
  return trimmed.join('\n');
}

/** What the user sees of a whole view: its main buffer and, while it is shown, the alternate screen. */
export function viewText(term: Terminal): string {
  const { normal, alternate, active } = term.buffer;
  const main = bufferText(normal);
  return active.type === 'alternate' ? `${main}\n${bufferText(alternate)}` : main;
}

// A packed buffer's text is the serialize add-on's: runs of cells never written are cursor moves
// forward (after an erasure of as many cells when coloured).
// eslint-disable-next-line no-control-regex
const ESCAPES = /\x1b\[[0-?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(\x07|\x1b\\)|\x1b[@-Z\\-_]/g;
// eslint-disable-next-line no-control-regex
const SKIPPED_CELLS = /\x1b\[(\d*)X\x1b\[\1C|\x1b\[(\d*)C/g;

/** The text of a packed buffer, its skipped cells given back as blanks. */
export function packedText(serialized: string): string {
  const spaced = serialized.replace(SKIPPED_CELLS, (_m, erased: string | undefined, moved: string | undefined) =>
    ' '.repeat(Number(erased ?? moved) || 1),
  );
  return spaced
    .replace(ESCAPES, '')
    .split(/\r?\n/)
    .map((l) => l.replace(/\s+$/, ''))
    .join('\n')
    .replace(/\n+$/, '');
}
