// Payload readers for the operating-system commands a pane picks out of its own output.

export type HookState = 'working' | 'waiting' | 'done';

export interface AgentStateMessage {
  state: HookState;
  sessionId?: string;
  cwd?: string;
}

export const TMUX_MISSING_PAYLOAD = 'quorvane;notmux';
const AGENT_PREFIX = 'quorvane;';
const AGENT_PAYLOAD_MAX = 1024;
const FOLDER_MAX = 512;
const AGENT_SESSION_ID = /^[A-Za-z0-9][A-Za-z0-9._-]{5,127}$/;
// eslint-disable-next-line no-control-regex
const CONTROL_CHARS = /[\u0000-\u001f\u007f]/;

/**
 * A folder reported from inside a session is typed into shells and shown later, so it is
 * kept only when short and free of control characters.
 */
export function acceptableFolder(path: string): boolean {
  return path.length > 0 && path.length <= FOLDER_MAX && !CONTROL_CHARS.test(path);
}

export function parseAgentStateOsc(payload: string): AgentStateMessage | null {
  if (payload.length > AGENT_PAYLOAD_MAX || !payload.startsWith(AGENT_PREFIX)) return null;
  const fields = payload.slice(AGENT_PREFIX.length).split(';');
  const state = fields[0].trim();
  if (state !== 'working' && state !== 'waiting' && state !== 'done') return null;
  const message: AgentStateMessage = { state };
  const sessionId = (fields[1] ?? '').trim();
  if (AGENT_SESSION_ID.test(sessionId)) message.sessionId = sessionId;
  const cwd = fields.slice(2).join(';').trim();
  if (acceptableFolder(cwd)) message.cwd = cwd.split('\\\\').join('\\');
  return message;
}

/**
 * The folder of an OSC 7 payload: undefined when the payload is not a file address, null when
 * it is one whose path cannot be used (undecodable, too long, control characters), else the path.
 */
export function parseWorkingFolderOsc(payload: string): string | null | undefined {
  const m = /^file:\/\/[^/]*(\/.*)$/.exec(payload);
  if (!m) return undefined;
  let path: string;
  try {
    path = decodeURIComponent(m[1]);
  } catch {
    return null;
  }
  if (/^\/[A-Za-z]:/.test(path)) path = path.slice(1);
  return acceptableFolder(path) ? path : null;
}

/** The text an OSC 52 payload asks to put on the clipboard, or null when nothing is to be written. */
export function parseClipboardOsc(payload: string): string | null {
  const semi = payload.indexOf(';');
  const data = semi < 0 ? payload : payload.slice(semi + 1);
  // "?" asks to read the clipboard back into the session: never answered.
  if (data === '' || data === '?') return null;
  try {
    const binary = atob(data);
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    const text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    return text === '' ? null : text;
  } catch {
    return null;
  }
}

export type ShellMark = 'prompt' | 'outputStart' | 'outputEnd' | null;

export function parseShellIntegrationOsc(payload: string): ShellMark {
  switch (payload.charAt(0)) {
    case 'A':
      return 'prompt';
    case 'C':
      return 'outputStart';
    case 'D':
      return 'outputEnd';
    default:
      return null;
  }
}
