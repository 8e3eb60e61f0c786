// The command that resumes an agent's past session, alone or with a "cd" into its folder.
import { withCd } from '../agents';
import type { ShellFlavour } from '../terminal';
import type { AgentSession } from './sessionRecord';

export const AGENT_LABELS: Readonly<Record<string, string>> = { claude: 'Claude', codex: 'Codex', gemini: 'Gemini' };

export function agentLabel(agent: string): string {
  return AGENT_LABELS[agent] ?? agent;
}

// The id is typed into a shell after the agent's name, so only ids that no shell reads as more
// than one plain word are accepted.
const SESSION_ID = /^[A-Za-z0-9][A-Za-z0-9._-]{5,127}$/;

// eslint-disable-next-line no-control-regex
const CONTROLS = /[\u0000-\u001f\u007f]/;

/** Null when the session id could not safely be typed. */
export function agentResumeCommand(session: Pick<AgentSession, 'sessionId' | 'agent'>): string | null {
  if (!SESSION_ID.test(session.sessionId)) return null;
  if (session.agent === 'codex') return `codex resume ${session.sessionId}`;
  if (session.agent === 'gemini') return `gemini --resume ${session.sessionId}`;
  return `claude --resume ${session.sessionId}`;
}

/** The folder a resumed session starts in: its cwd, unless it has none or the cwd holds a control character. */
export function resumeFolder(session: Pick<AgentSession, 'cwd'>): string | null {
  return session.cwd && !CONTROLS.test(session.cwd) ? session.cwd : null;
}

/** The line a user can paste into a shell: the resume command after a "cd" into the session's folder. */
export function agentResumeCommandLine(session: Pick<AgentSession, 'sessionId' | 'agent' | 'cwd'>, shell: ShellFlavour): string {
  const command = agentResumeCommand(session);
  if (command === null) return '';
  const folder = resumeFolder(session);
  return folder === null ? command : withCd(folder, command, shell);
}
