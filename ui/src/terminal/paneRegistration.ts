import { packedText, screenOf, viewText } from './bufferText';
import type { PaneLive } from './paneLive';
import type { PaneWiring } from './paneWiring';
import { registerPane } from './registries';

/** Lists the pane's transcript, screen, search and last output page-wide; answers the unregister. */
export function registerPaneView(live: PaneLive, wiring: PaneWiring): () => void {
  const { term, pack, marks } = live;
  return registerPane(wiring.pane().id, {
    transcript: () => {
      // A packed buffer's lines are gone until it is shown again: its packed text stands in.
      live.transcript ??= pack.isPacked() ? packedText(pack.text(() => '')) : viewText(term);
      return live.transcript;
    },
    // The screen stays drawn while the lines are packed.
    screen: () => screenOf(term.buffer.active, term.rows),
    // The palette opens a search as it shows the pane's tab: a packed pane's lines come back first.
    openSearch: (query) => pack.whenWhole(() => wiring.openSearch(query)),
    lastOutput: () => marks.lastOutput(),
  });
}
