// The window's two sides and what each pane of them holds.
import type { Point } from '../shared';
import type { Entry, Sort } from './entries';
import { noSelection, type Selection } from './selection';

export type Side = 'local' | 'remote';

export const otherSide = (side: Side): Side => (side === 'local' ? 'remote' : 'local');

export interface Pane {
  path: string;
  entries: Entry[];
  selection: Selection;
  filter: string;
  sort: Sort;
  /** The new-folder input is shown. */
  creating: boolean;
}

/** An open context menu: on a row (`entry`, acting on `paths`) or on the empty part of a list. */
export interface MenuState {
  side: Side;
  at: Point;
  entry: Entry | null;
  paths: string[];
}

export interface SpecialDirs {
  home: string;
  desktop: string | null;
  downloads: string | null;
}

export const emptyPane = (path: string): Pane => ({
  path,
  entries: [],
  selection: noSelection,
  filter: '',
  sort: { key: 'name', ascending: true },
  creating: false,
});
