// Short forms of folder paths. Paths on this computer and on the servers are POSIX paths, so "/"
// is the only separator: a backslash is part of a name.

/** The last non-empty part of a path, else the path itself. */
export function baseName(path: string): string {
  const parts = path.split('/').filter((p) => p !== '');
  return parts[parts.length - 1] ?? path;
}

/** The form two folders are compared in: trailing slashes dropped; case matters. */
export function folderKey(path: string): string {
  return path.replace(/\/+$/, '');
}
