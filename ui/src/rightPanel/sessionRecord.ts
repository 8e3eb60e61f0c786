// One past agent session as the back end lists it.

export interface AgentSession {
  sessionId: string;
  agent: string;
  title: string;
  cwd: string | null;
  mtimeMs: number;
  path: string;
}

export interface LogMessage {
  role: string;
  text: string;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** The well-formed entries of a session listing; anything else is skipped. */
export function readSessions(value: unknown): AgentSession[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((v) => {
    if (!isRecord(v)) return [];
    const { sessionId, agent, title, cwd, mtimeMs, path } = v;
    if (typeof sessionId !== 'string' || typeof agent !== 'string' || typeof path !== 'string') return [];
    return [
      {
        sessionId,
        agent,
        title: typeof title === 'string' ? title : '',
        cwd: typeof cwd === 'string' && cwd !== '' ? cwd : null,
        mtimeMs: typeof mtimeMs === 'number' ? mtimeMs : 0,
        path,
      },
    ];
  });
}

export function readLog(value: unknown): LogMessage[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((v) => (isRecord(v) && typeof v.role === 'string' && typeof v.text === 'string' ? [{ role: v.role, text: v.text }] : []));
}
