// Path rules of the file view. Paths here and on the servers are POSIX paths: "/" is the only
// separator, and a backslash is part of a name.
import { remoteParent } from '../../sftp';

/** The folder above a path; the path itself when it has none (the root, or an empty text). */
export function parentFolder(path: string): string {
  return path.replace(/\/+$/, '') === '' ? path : remoteParent(path);
}

export function joinPath(folder: string, name: string): string {
  return `${folder.replace(/\/+$/, '')}/${name}`;
}

/** "New folder", else the first of "New folder 2", "New folder 3", … that no entry is named. */
export function newFolderName(base: string, taken: readonly string[]): string {
  const names = new Set(taken);
  if (!names.has(base)) return base;
  let n = 2;
  while (names.has(`${base} ${n}`)) n += 1;
  return `${base} ${n}`;
}

/** A file's size: bytes under 1 KiB, whole KiB under 1 MiB, else MiB with one decimal. */
export function entrySize(bytes: number): string {
  if (bytes < 1024) return `${bytes}B`;
  if (bytes < 1024 * 1024) return `${Math.round(bytes / 1024)}K`;
  return `${(bytes / (1024 * 1024)).toFixed(1)}M`;
}

/** A rename's target, or null when the name given changes nothing or would leave the folder. */
export function renameTarget(oldPath: string, oldName: string, typed: string): string | null {
  const name = typed.trim();
  if (name === '' || name === oldName || /[/\\]/.test(name)) return null;
  return joinPath(parentFolder(oldPath), name);
}

export const DRAG_START_PX = 8;

/** A press turns into a drag once the pointer has moved more than 8 px, across plus down. */
export function isDrag(from: { x: number; y: number }, to: { x: number; y: number }): boolean {
  return Math.abs(to.x - from.x) + Math.abs(to.y - from.y) > DRAG_START_PX;
}
