// What the remote bridge install did to the host's shell start-up files, in the user's words.
import type { MessageKey, MessageValues } from '../i18n';
import type { ToastVariant } from '../store';

type StartupOutcome = 'missing' | 'present' | 'added' | 'failed';

export interface BridgeInstallResult {
  path: string;
  startupFiles: Record<string, StartupOutcome>;
}

const OUTCOMES: readonly string[] = ['missing', 'present', 'added', 'failed'];

/** The install command's answer; an outcome it does not know counts as a file that was not changed. */
export function readBridgeResult(answer: unknown): BridgeInstallResult {
  const a = (answer ?? {}) as { path?: unknown; startupFiles?: unknown };
  const files: Record<string, StartupOutcome> = {};
  if (a.startupFiles && typeof a.startupFiles === 'object') {
    for (const [name, outcome] of Object.entries(a.startupFiles)) {
      files[name] = OUTCOMES.includes(String(outcome)) ? (outcome as StartupOutcome) : 'failed';
    }
  }
  return { path: typeof a.path === 'string' ? a.path : '', startupFiles: files };
}

export interface BridgeToast {
  key: MessageKey;
  values: MessageValues;
  variant: ToastVariant;
}

/**
 * New shells find the program by name only through a start-up file that holds the PATH block; when
 * none does, the user is told what to add, and where a file refused it, which one.
 */
export function bridgeToast(result: BridgeInstallResult): BridgeToast {
  const named = (want: StartupOutcome) =>
    Object.entries(result.startupFiles)
      .filter(([, outcome]) => outcome === want)
      .map(([name]) => name);
  const failed = named('failed');
  if (failed.length > 0) return { key: 'sidebar.bridgeStartupFailed', values: { path: result.path, files: failed.join(', ') }, variant: 'warn' };
  if (named('added').length + named('present').length > 0) return { key: 'sidebar.bridgeInstalled', values: { path: result.path }, variant: 'success' };
  return { key: 'sidebar.bridgeNoStartup', values: { path: result.path }, variant: 'info' };
}
