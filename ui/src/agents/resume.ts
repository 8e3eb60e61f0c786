// Getting back to the agents and start-up commands that ran before a restart.
import type { AgentSessionRef, Pane } from '../model';
import { translate } from '../i18n';
import type { ShellFlavour } from '../terminal';

export const AGENT_SESSION_REFRESH_MS = 60_000;

/** "cd" into the folder, then the command, quoted for the shell that reads it. */
export function withCd(folder: string, command: string, shell: ShellFlavour): string {
  if (shell === 'powershell') return `cd '${folder.replace(/'/g, "''")}'; ${command}`;
  return `cd '${folder.replace(/'/g, `'\\''`)}' && ${command}`;
}

export function resumeCommand(offer: AgentSessionRef, shell: ShellFlavour): string {
  const command = `claude --resume ${offer.sessionId}`;
  return offer.cwd ? withCd(offer.cwd, command, shell) : command;
}

export function startupCommand(offer: { cwd: string; cmd: string }, shell: ShellFlavour): string {
  return offer.cwd ? withCd(offer.cwd, offer.cmd, shell) : offer.cmd;
}

export function relativeAge(minutes: number, locale: string): string {
  const m = Math.floor(minutes);
  if (m < 1) return translate(locale, 'sessions.justNow');
  if (m < 60) return translate(locale, 'sessions.minAgo', { n: m });
  const h = Math.floor(m / 60);
  if (h < 24) return translate(locale, 'sessions.hourAgo', { n: h });
  return translate(locale, 'sessions.dayAgo', { n: Math.floor(h / 24) });
}

/** The last component of a folder, split at either separator; empty when it has none. */
export function lastPathComponent(folder: string): string {
  const parts = folder.split(/[/\\]/).filter((p) => p !== '');
  return parts[parts.length - 1] ?? '';
}

/**
 * The pane fields that record an agent session reported by the hook, or null when the record
 * stands: same session and folder, refreshed less than a minute ago.
 */
export function agentSessionPatch(pane: Pane, sessionId: string, cwd: string | undefined, now: number): Partial<Pane> | null {
  const had = pane.agentSession;
  const fresh =
    had !== undefined &&
    had.sessionId === sessionId &&
    (cwd === undefined || cwd === had.cwd) &&
    now - had.at < AGENT_SESSION_REFRESH_MS;
  if (fresh) return null;
  const patch: Partial<Pane> = { agentSession: { sessionId, cwd: cwd ?? had?.cwd ?? '', at: now } };
  if (pane.resumeOffer) patch.resumeOffer = undefined;
  return patch;
}
