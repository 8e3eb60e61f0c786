import type { Json } from '../bridge';
import { translate } from '../i18n';
import type { ToastVariant } from '../store';
import { updateTexts } from './texts';

export const CHECK_LIMIT_MS = 15_000;
export const FIRST_CHECK_DELAY_MS = 4_000;
export const DOWNLOAD_PAGE = 'https://quorvane.dev/programs/quorvane';
const LATEST_TOAST_MS = 3_000;
const FAILED_TOAST_MS = 5_000;
const NOT_SET_UP_TOAST_MS = 5_000;
/**
 * The back end's answer when this build was made without an update source: a state of the build,
 * not a failed check, so it is shown as a plain note.
 */
const NOT_SET_UP_ERROR = 'updates are not configured in this build';
/** A toast of 0 ms stays until another replaces it. */
const UNTIL_REPLACED = 0;

/** What the back end's check answers when a newer release is offered. */
export interface OfferedUpdate {
  version: string;
  /** servers.toml lives in the executable's own folder: the copy is not updated in place. */
  portable: boolean;
}

export interface UpdateDeps {
  invoke(cmd: string, args: { [key: string]: Json }): Promise<unknown>;
  confirm(message: string): Promise<boolean>;
  toast(text: string, ms: number, variant: ToastVariant): void;
  locale(): string;
}

function offered(answer: unknown): OfferedUpdate | null {
  if (answer === null || typeof answer !== 'object') return null;
  const { version, portable } = answer as Record<string, unknown>;
  if (typeof version !== 'string') return null;
  return { version, portable: portable === true };
}

function reason(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/**
 * The check-ask-install sequence; one runs at a time per checker, a call during a run returns at
 * once. A silent check shows nothing of its own, but once the user accepted an install its
 * failure is shown, or "Downloading update…" would stay on screen with nothing behind it.
 */
export function createUpdateChecker(deps: UpdateDeps): (options: { silent: boolean }) => Promise<void> {
  let inProgress = false;
  return async ({ silent }) => {
    if (inProgress) return;
    inProgress = true;
    let accepted = false;
    const t = () => updateTexts(deps.locale());
    try {
      const update = offered(await deps.invoke('plugin:updater|check', { timeout: CHECK_LIMIT_MS }));
      if (update === null) {
        if (!silent) deps.toast(t().latest, LATEST_TOAST_MS, 'success');
        return;
      }
      if (update.portable) {
        if (await deps.confirm(t().portableQuestion(update.version))) {
          await deps.invoke('plugin:opener|open_url', { url: DOWNLOAD_PAGE }).catch(() => undefined);
        }
        return;
      }
      if (!(await deps.confirm(t().installQuestion(update.version)))) return;
      accepted = true;
      deps.toast(t().downloading, UNTIL_REPLACED, 'info');
      await deps.invoke('plugin:updater|download_and_install', { version: update.version });
      deps.toast(t().installed, UNTIL_REPLACED, 'success');
      await deps.invoke('plugin:process|restart', {});
    } catch (e) {
      if (silent && !accepted) return;
      const text = reason(e);
      if (text === NOT_SET_UP_ERROR) deps.toast(translate(deps.locale(), 'update.notSetUp'), NOT_SET_UP_TOAST_MS, 'plain');
      else deps.toast(t().failedPrefix + text, FAILED_TOAST_MS, 'warn');
    } finally {
      inProgress = false;
    }
  };
}
