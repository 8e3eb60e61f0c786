import { plugin } from '../bridge';
import { readStored, writeStored } from '../storage';
import { useStore } from '../store';

export const LAST_VERSION_KEY = 'quorvane.lastVersion';

/**
 * Shows the updated banner once when the running version differs from the one seen at the last
 * start (an older one too). The first start ever has nothing stored and shows nothing.
 */
export async function noteVersionChange(): Promise<void> {
  let version: string;
  try {
    version = String(await plugin('plugin:app|version', {}));
  } catch {
    return;
  }
  const seen = readStored(LAST_VERSION_KEY);
  if (seen !== null && seen !== version) useStore.getState().setJustUpdated(version);
  writeStored(LAST_VERSION_KEY, version);
}
