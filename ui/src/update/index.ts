import { call } from '../bridge';
import { confirmDialog } from '../overlays';
import { useStore } from '../store';
import { createUpdateChecker, FIRST_CHECK_DELAY_MS } from './checkForUpdate';

export { DOWNLOAD_PAGE } from './checkForUpdate';

/** The page's one checker: the About button and the start-up check share its in-progress flag. */
export const checkForUpdate = createUpdateChecker({
  invoke: call,
  confirm: confirmDialog,
  toast: (text, ms, variant) => useStore.getState().showToast(text, ms, variant),
  locale: () => useStore.getState().locale,
});

/** The silent check a few seconds after start-up, once the page has settled. */
export function startUpdateCheck(): void {
  setTimeout(() => void checkForUpdate({ silent: true }), FIRST_CHECK_DELAY_MS);
}
