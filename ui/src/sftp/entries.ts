// The entries of a pane as listed, and the part of them a pane shows.

export interface Entry {
  name: string;
  path: string;
  isDir: boolean;
  size: number;
  mtime: number;
}

export type SortKey = 'name' | 'size' | 'mtime';

export interface Sort {
  key: SortKey;
  ascending: boolean;
}

export interface View {
  filter: string;
  showHidden: boolean;
  sort: Sort;
}

const byName = new Intl.Collator(undefined, { sensitivity: 'base' });

/** Folders first; then by the key, equal sizes and times by name ascending whatever the direction. */
export function shownEntries(entries: readonly Entry[], view: View): Entry[] {
  const filter = view.filter.toLowerCase();
  const kept = entries.filter(
    (e) => (view.showHidden || !e.name.startsWith('.')) && (filter === '' || e.name.toLowerCase().includes(filter)),
  );
  const sign = view.sort.ascending ? 1 : -1;
  return kept.sort((a, b) => {
    if (a.isDir !== b.isDir) return a.isDir ? -1 : 1;
    if (view.sort.key === 'name') return sign * byName.compare(a.name, b.name);
    const diff = view.sort.key === 'size' ? a.size - b.size : a.mtime - b.mtime;
    return diff !== 0 ? sign * diff : byName.compare(a.name, b.name);
  });
}

/** A click on a column head: the sorted one flips, another starts ascending by name, descending by number. */
export function nextSort(current: Sort, key: SortKey): Sort {
  if (current.key === key) return { key, ascending: !current.ascending };
  return { key, ascending: key === 'name' };
}
