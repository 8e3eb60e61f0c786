export const SNAPSHOT_SCROLLBACK_LINES = 2000;
export const SNAPSHOT_MAX_CHARS = 524_288;
export const SNAPSHOT_INTERVAL_MS = 30_000;

const ALT_ON = '\x1b[?1049h';
const ALT_OFF = '\x1b[?1049l';

/** Drops a full-screen program's screen from the end, so it is never kept as scrollback. */
export function stripAltScreenTail(text: string): string {
  const on = text.lastIndexOf(ALT_ON);
  if (on < 0 || text.indexOf(ALT_OFF, on) >= 0) return text;
  return text.slice(0, on);
}

/** Keeps the last SNAPSHOT_MAX_CHARS characters, starting at a line start where there is one. */
export function capSnapshot(text: string): string {
  if (text.length <= SNAPSHOT_MAX_CHARS) return text;
  const from = text.length - SNAPSHOT_MAX_CHARS;
  const lf = text.indexOf('\n', from);
  return lf >= 0 ? text.slice(lf + 1) : text.slice(from);
}

/** The text to save for a serialised buffer, or null when there is nothing worth keeping. */
export function snapshotText(serialized: string): string | null {
  const text = capSnapshot(stripAltScreenTail(serialized));
  return text.trim() === '' ? null : text;
}

/** The text to write back into a view from a loaded snapshot, or null. */
export function restoredText(b64: unknown, decode: (b64: string) => Uint8Array): string | null {
  if (typeof b64 !== 'string' || b64 === '') return null;
  let text: string;
  try {
    text = new TextDecoder('utf-8', { fatal: true }).decode(decode(b64));
  } catch {
    return null;
  }
  text = stripAltScreenTail(text);
  return text.trim() === '' ? null : text;
}
