// What the panel's views do outside themselves: open tabs, copy, open files, type into panes.
import { backend, plugin, textToBase64 } from '../bridge';
import { translate } from '../i18n';
import { paneList } from '../layout';
import type { Server } from '../model';
import { hasControlChars } from '../statusBar';
import { useStore } from '../store';
import { pathInsertText, shellFlavour, writeClipboardText, type HostServices } from '../terminal';
import { baseName } from './names';
import { agentLabel, agentResumeCommand, resumeFolder } from './resume';
import type { AgentSession } from './sessionRecord';

export const COPIED_TOAST_MS = 1200;
export const OPEN_FAILED_TOAST_MS = 5000;
export const ACTION_FAILED_TOAST_MS = 6000;
const BAD_ID_TOAST_MS = 4000;

const t = (key: string) => translate(useStore.getState().locale, key);

export function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export function warn(text: string, ms: number): void {
  useStore.getState().showToast(text, ms, 'warn');
}

export async function copyText(host: HostServices, text: string): Promise<void> {
  await writeClipboardText(host, text);
  useStore.getState().showToast(t('term.copied'), COPIED_TOAST_MS, 'success');
}

/** Opens a file or folder with its default program; a failure shows as a toast. */
export async function openWithDefault(path: string): Promise<void> {
  try {
    await plugin('plugin:opener|open_path', { path });
  } catch (e) {
    warn(errorText(e), OPEN_FAILED_TOAST_MS);
  }
}

/** Opens a tab on the host (this computer when `server` is null) that resumes the session. */
export function resumeSession(session: AgentSession, server: Server | null): void {
  const s = useStore.getState();
  const command = agentResumeCommand(session);
  if (command === null) {
    s.showToast(t('sessions.badId'), BAD_ID_TOAST_MS, 'warn');
    return;
  }
  const folder = resumeFolder(session);
  const title = folder === null ? agentLabel(session.agent) : baseName(folder);
  const where = folder === null ? {} : { cwd: folder };
  if (server === null) s.openLocalTab(title, { ...where, startup: command });
  else s.openSshTab(server, undefined, { ...where, startup: command, title });
}

export function sendToSession(sessionId: string, text: string): void {
  void backend.sshSend(sessionId, textToBase64(text)).catch(() => undefined);
}

/**
 * Types a path into a pane's session, quoted for the pane's shell and followed by a space. A
 * name holding control characters could end the line or start an escape sequence, so it is
 * refused with a toast instead.
 */
export function typePath(sessionId: string, path: string): void {
  const s = useStore.getState();
  if (hasControlChars(path)) {
    warn(t('path.controlChars'), ACTION_FAILED_TOAST_MS);
    return;
  }
  const pane = s.tabs.flatMap((tab) => paneList(tab.layout)).find((p) => p.sessionId === sessionId);
  sendToSession(sessionId, pathInsertText(path, shellFlavour(pane?.kind ?? 'local', s.settings?.defaultShell)));
}
