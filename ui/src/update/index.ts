import { invoke } from '../bridge';
import { confirmDialog } from '../shared';
import { useStore } from '../store';
import { createUpdateChecker, FIRST_CHECK_DELAY_MS } from './checkForUpdate';
import { noteVersionChange } from './versionChange';

export { UpdatedBanner } from './UpdatedBanner';

/** The page's one checker: the About button and the start-up check share its in-progress flag. */
export const checkForUpdate = createUpdateChecker({
  invoke,
  confirm: confirmDialog,
  toast: (text, ms, variant) => useStore.getState().showToast(text, ms, variant),
  locale: () => useStore.getState().locale,
});

/** The last steps of the main window's start-up: the banner after a version change, then the silent check. */
export async function startUpdates(): Promise<void> {
  await noteVersionChange({
    version: async () => {
      const v = await invoke('plugin:app|version', {});
      if (typeof v !== 'string') throw new Error('no version');
      return v;
    },
    // Reached through calls, so a storage the page may not use fails inside the guarded steps.
    storage: {
      getItem: (key) => window.localStorage.getItem(key),
      setItem: (key, value) => window.localStorage.setItem(key, value),
    },
    setJustUpdated: (v) => useStore.getState().setJustUpdated(v),
  });
  setTimeout(() => void checkForUpdate({ silent: true }), FIRST_CHECK_DELAY_MS);
}
