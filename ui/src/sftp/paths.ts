// Path rules of the two panes: the server's paths are always "/"-separated, the local ones may be
// drive paths with "\" or plain "/" paths.

/**
 * Paths from the back end are texts that keep every byte of the path: a byte that is not UTF-8
 * comes as NUL and two hex digits, NUL being the one character no path holds. Such a text goes back
 * as it came, and may be cut at "/" and joined with names taken from paths the same way; only what
 * is shown passes through `pathLabel`, where each such byte is U+FFFD.
 */
const escapedByte = /\0[0-9a-f]{2}/g;

export function pathLabel(path: string): string {
  return path.replace(escapedByte, '\uFFFD');
}

/** The last name of a path as the path holds it; an entry's `name` is its label, which may have lost bytes. */
export function nameInPath(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

export function remoteParent(path: string): string {
  if (path === '' || path === '/') return '/';
  const trimmed = path.replace(/\/+$/, '');
  const slash = trimmed.lastIndexOf('/');
  return slash <= 0 ? '/' : trimmed.slice(0, slash);
}

export function remoteJoin(folder: string, name: string): string {
  return folder.endsWith('/') ? folder + name : `${folder}/${name}`;
}

const bareDrive = /^[A-Za-z]:$/;

export function localParent(path: string): string {
  const trimmed = path.replace(/[\\/]+$/, '');
  if (bareDrive.test(trimmed)) return `${trimmed}\\`;
  const cut = Math.max(trimmed.lastIndexOf('\\'), trimmed.lastIndexOf('/'));
  if (cut < 0) return trimmed === '' ? '/' : trimmed;
  const head = trimmed.slice(0, cut);
  if (bareDrive.test(head)) return `${head}\\`;
  return head === '' ? '/' : head;
}

export function isLocalRoot(path: string): boolean {
  return path === '/' || /^[A-Za-z]:\\?$/.test(path);
}

export function localJoin(folder: string, name: string): string {
  const separator = folder.includes('\\') || /^[A-Za-z]:/.test(folder) ? '\\' : '/';
  return /[\\/]$/.test(folder) ? folder + name : folder + separator + name;
}

export function baseName(path: string): string {
  const trimmed = path.replace(/[\\/]+$/, '');
  return trimmed.slice(Math.max(trimmed.lastIndexOf('\\'), trimmed.lastIndexOf('/')) + 1);
}

/**
 * Whether a name the server listed may become part of a local path: a name that is empty, "." or
 * "..", or holds a separator or NUL, could reach outside the folder it is written into.
 */
export function isSafeRemoteName(name: string): boolean {
  return name !== '' && name !== '.' && name !== '..' && !/[/\\\0]/.test(name);
}

/**
 * The drive a local path is on, as the drive list names it: a drive letter's root, else the
 * deepest of the given mount points that holds the path, else "/".
 */
export function driveOf(path: string, drives: readonly string[]): string {
  const letter = /^([A-Za-z]):/.exec(path);
  if (letter) return `${letter[1].toUpperCase()}:\\`;
  let best = '/';
  for (const d of drives) {
    const holds = path === d || path.startsWith(d.endsWith('/') ? d : `${d}/`);
    if (holds && d.length > best.length) best = d;
  }
  return best;
}
