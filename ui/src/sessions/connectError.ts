interface HostKeyFailure {
  host: string;
  port: number;
  /** The offered key: algorithm, a blank, fingerprint; empty when not given. */
  detail: string;
}

export type ConnectFailure =
  | ({ kind: 'hostKeyChanged' } & HostKeyFailure)
  | ({ kind: 'hostKeyUnknown' } & HostKeyFailure)
  | { kind: 'failed'; message: string; passwordRejected: boolean; jumpServerId: string | null };

const HOST_KEY = /(HOST_KEY_CHANGED|HOST_KEY_UNKNOWN):([^:]+):(\d+)(?::([\s\S]+))?/;
const JUMP_FAIL = /^JUMP_FAIL:([^:]*):([\s\S]*)$/;
const PASSWORD_REJECTED = 'authentication failed (password)';

/** What a failed connect means to the pane: a server-key decision, or an error to show. */
export function classifyConnectError(error: string): ConnectFailure {
  const key = HOST_KEY.exec(error);
  if (key) {
    const found = { host: key[2], port: Number(key[3]), detail: (key[4] ?? '').trim() };
    return key[1] === 'HOST_KEY_CHANGED' ? { kind: 'hostKeyChanged', ...found } : { kind: 'hostKeyUnknown', ...found };
  }
  const jump = JUMP_FAIL.exec(error);
  return {
    kind: 'failed',
    message: jump ? jump[2] : error,
    passwordRejected: error.includes(PASSWORD_REJECTED),
    jumpServerId: jump ? jump[1] : null,
  };
}

export function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}
