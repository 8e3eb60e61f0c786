import type { Terminal } from '@xterm/xterm';
import type { FitAddon } from '@xterm/addon-fit';
import type { SearchAddon } from '@xterm/addon-search';
import type { SerializeAddon } from '@xterm/addon-serialize';
import type { BufferPack } from './bufferPack';
import type { CopyModeController } from './copyMode';
import type { ShellMarks } from './marks';
import type { OutputHold } from './outputHold';
import type { PaneOutputQueue } from './outputQueue';
import type { ViewModes } from './viewModes';

/** A mounted pane's view and what its parts share while it is mounted. */
export interface PaneLive {
  term: Terminal;
  fit: FitAddon;
  search: SearchAddon;
  serialize: SerializeAddon;
  marks: ShellMarks;
  modes: ViewModes;
  pack: BufferPack;
  hold: OutputHold;
  queue: PaneOutputQueue;
  copyMode: CopyModeController;
  sessionId: string | undefined;
  /** Bytes of the bound session's stream the view has consumed. */
  position: number;
  /** The selection as it was when the right button went down, which the click then clears. */
  savedSelection: string;
  /** A fit put off while a selection stands, which a fit would move. */
  deferredFit: boolean;
  restoring: boolean;
  dirty: boolean;
  mounted: boolean;
  transcript: string | null;
  joiner: number | null;
}
