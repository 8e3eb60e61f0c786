// The connect failure that asks the user to trust the server's key.

export interface UnknownHostKey {
  host: string;
  port: number;
  /** The key's algorithm and fingerprint, as the trust command takes it; "" when not given. */
  fingerprint: string;
}

// A host may be a bracketed IPv6 address, whose colons would otherwise end the host early.
const unknownHostKey = /HOST_KEY_UNKNOWN:(\[[^\]]+\]|[^:]+):(\d+)(?::(.+))?/;

export function parseUnknownHostKey(error: string): UnknownHostKey | null {
  const m = unknownHostKey.exec(error);
  if (!m) return null;
  return { host: m[1], port: Number(m[2]), fingerprint: (m[3] ?? '').trim() };
}
