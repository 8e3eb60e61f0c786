import { afterEach, describe, expect, it } from 'vitest';
import { SerializeAddon } from '@xterm/addon-serialize';
import { bufferText, packedText, screenOf, viewText } from '../../src/terminal/bufferText';
import { DrawnView } from '../agents/drawn';

// Words an agent places with cursor moves over cells it never writes, as the current agents do.
const PLACED = '\x1b[2GQuick\x1b[8Gsafety\x1b[15Gcheck:\x1b[22GIs\x1b[25Gthis\x1b[30Ga\x1b[32Gproject';
const PLACED_TEXT = ' Quick safety check: Is this a project';

let view: DrawnView | null = null;
const draw = async (output: string, cols = 40, rows = 5) => {
  view = new DrawnView(cols, rows);
  await view.write(output);
  return view.term;
};
afterEach(() => {
  view?.dispose();
  view = null;
});

describe('the text of a view', () => {
  it.each([
    ['words placed by cursor moves keep their blanks', PLACED, 60, PLACED_TEXT],
    ['a line the view wrapped is one line, its blanks at the wrap kept', 'abcdefgh  ij', 10, 'abcdefgh  ij'],
    ['trailing blanks and empty lines are left out', 'one   \r\ntwo\r\n\r\n\r\n', 40, 'one\ntwo'],
  ])('%s', async (_name, output, cols, text) => {
    expect(bufferText((await draw(output, cols)).buffer.active)).toBe(text);
  });

  it('shows the alternate screen after the main buffer while it is up', async () => {
    const term = await draw('$ codex\r\n\x1b[?1049h\x1b[H\x1b[3;3HWould you like to run it?');
    expect(viewText(term)).toBe('$ codex\n\n\n  Would you like to run it?');
  });

  it('the screen is the last rows of the buffer however far the view is scrolled back', async () => {
    const term = await draw(Array.from({ length: 9 }, (_, i) => `line ${i}`).join('\r\n'), 40, 3);
    term.scrollToTop();
    expect(screenOf(term.buffer.active, term.rows)).toEqual({ rows: ['line 6', 'line 7', 'line 8'], cursorRow: 2 });
  });

  it('the text of a packed buffer gives its skipped cells back as blanks', async () => {
    const term = await draw(`\x1b[31mred\x1b[0m${PLACED}\r\n\x1b[44m  \x1b[0m\x1b[5Cblue gap`, 60);
    const serialize = new SerializeAddon();
    term.loadAddon(serialize);
    expect(packedText(serialize.serialize())).toBe(bufferText(term.buffer.active));
  });
});
