export const LAST_VERSION_KEY = 'quorvane.lastVersion';

export interface VersionDeps {
  version(): Promise<string>;
  storage: Pick<Storage, 'getItem' | 'setItem'>;
  setJustUpdated(version: string): void;
}

/** Any change of the running version since the last start, also to an older one, shows the banner once. */
export async function noteVersionChange(deps: VersionDeps): Promise<void> {
  let version: string;
  try {
    version = await deps.version();
  } catch {
    return;
  }
  let last: string | null = null;
  try {
    last = deps.storage.getItem(LAST_VERSION_KEY);
  } catch {
    last = null;
  }
  if (last !== null && last !== version) deps.setJustUpdated(version);
  try {
    deps.storage.setItem(LAST_VERSION_KEY, version);
  } catch {
    // The old value stays, so the banner comes again at the next start.
  }
}
