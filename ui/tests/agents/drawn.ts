// A real terminal view, unopened, that draws output the way a pane does: what the tests read is
// the screen as drawn, cursor moves and partial redraws included.
import { Terminal } from '@xterm/xterm';
import { screenOf, type PaneScreen } from '../../src/terminal/bufferText';

export class DrawnView {
  readonly term: Terminal;

  constructor(cols = 100, rows = 30) {
    this.term = new Terminal({ cols, rows, allowProposedApi: true });
  }

  write(data: string | Uint8Array): Promise<void> {
    return new Promise((resolve) => this.term.write(data, resolve));
  }

  screen(): PaneScreen {
    return screenOf(this.term.buffer.active, this.term.rows);
  }

  dispose(): void {
    this.term.dispose();
  }
}

/** The screen that `output` draws on a fresh view. */
export async function drawn(output: string, cols = 60, rows = 12): Promise<PaneScreen> {
  const view = new DrawnView(cols, rows);
  await view.write(output);
  const screen = view.screen();
  view.dispose();
  return screen;
}
