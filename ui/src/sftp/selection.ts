// Which rows a click leaves selected. The anchor is an index in the shown list, so a range runs
// over what the user sees, not over the folder's whole listing.

export interface Selection {
  paths: ReadonlySet<string>;
  anchor: number | null;
}

export interface ClickKeys {
  shift: boolean;
  /** Ctrl, or Meta on keyboards that have it in its place. */
  ctrl: boolean;
}

export const noSelection: Selection = { paths: new Set(), anchor: null };

/** `rows` are the paths of the shown list in order; `index` is the clicked row's place in it. */
export function clickSelection(current: Selection, rows: readonly string[], index: number, keys: ClickKeys): Selection {
  const path = rows[index];
  if (path === undefined) return current;
  if (keys.shift && current.anchor !== null && current.anchor < rows.length) {
    const [from, to] = current.anchor <= index ? [current.anchor, index] : [index, current.anchor];
    const range = rows.slice(from, to + 1);
    const paths = new Set(keys.ctrl ? [...current.paths, ...range] : range);
    return { paths, anchor: current.anchor };
  }
  if (keys.ctrl) {
    const paths = new Set(current.paths);
    if (paths.has(path)) paths.delete(path);
    else paths.add(path);
    return { paths, anchor: index };
  }
  return { paths: new Set([path]), anchor: index };
}

/** A right click keeps a selection the row belongs to, else makes the row the only one. */
export function contextSelection(current: Selection, rows: readonly string[], index: number): Selection {
  const path = rows[index];
  if (path === undefined || current.paths.has(path)) return current;
  return { paths: new Set([path]), anchor: index };
}
