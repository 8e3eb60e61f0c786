// The page's own preferences live in local storage under "quorvane." keys. Storage can be
// missing or refuse (private mode, quota, a locked profile); the page then simply forgets.

export function readStored(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string): void {
  try {
    globalThis.localStorage?.setItem(key, value);
  } catch {
    // ignored: the change holds for this page only
  }
}

/** True when local storage can be read at all. */
export function storageReadable(): boolean {
  try {
    return globalThis.localStorage !== undefined && globalThis.localStorage !== null;
  } catch {
    return false;
  }
}
