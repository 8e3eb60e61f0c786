import type { Pane } from '../model';
import type { Point } from '../shared';
import type { TerminalServices } from './deps';
import type { PaneActions } from './paneActions';

/** What the parts of a mounted pane's view are handed by the component that draws it. */
export interface PaneWiring {
  tabId: string;
  /** The pane record as the component last drew it. */
  pane(): Pane;
  services: TerminalServices;
  actions: PaneActions;
  showLinkTip(address: string | null): void;
  openSearch(query: string): void;
  openMenu(at: Point, selection: string): void;
  showScrollHint(shown: boolean): void;
}
