// One "ssh-data", one "ssh-closed" and one "ssh-notice" listener for the whole page, handing each
// session's bytes, end reason and notices to the pane that owns the session. Bytes that arrive before
// the pane registers its writer wait for it: at most BUFFER_CAP_BYTES per session (the oldest dropped
// first), and only for BUFFER_CLAIM_MS, so output for a session no pane ever claims cannot grow
// without end. Dropped bytes are acknowledged like consumed ones: the back end paces the session by
// what it has not heard back about, and would otherwise keep counting them.
import { ackConsumed, forgetAck } from './ack';
import { base64ToBytes } from './base64';
import { listen, type Json } from './transport';

export const CLOSED_IDS_CAP = 512;
export const BUFFER_CAP_BYTES = 8 * 1024 * 1024;
export const BUFFER_CLAIM_MS = 60_000;

type Writer = (bytes: Uint8Array) => void;
type CloseHandler = (reason: string) => void;
/** "replayGap": output is missing at this point of the stream; "inputCut": typed input was dropped. */
export type SessionNotice = 'replayGap' | 'inputCut';
/** `from`: for a gap, the stream position the output that follows starts at. */
type NoticeHandler = (notice: SessionNotice, from?: number) => void;

interface Buffered {
  chunks: Uint8Array[];
  bytes: number;
  expiry: ReturnType<typeof setTimeout>;
}

const writers = new Map<string, Writer>();
const closeHandlers = new Map<string, CloseHandler>();
const noticeHandlers = new Map<string, NoticeHandler>();
const buffered = new Map<string, Buffered>();
// A Set keeps insertion order, so its first entry is the oldest released id.
const closedIds = new Set<string>();
let listening = false;

function dropBuffer(sessionId: string): number {
  const entry = buffered.get(sessionId);
  if (!entry) return 0;
  clearTimeout(entry.expiry);
  buffered.delete(sessionId);
  return entry.bytes;
}

function expire(sessionId: string): void {
  const dropped = dropBuffer(sessionId);
  if (dropped > 0) ackConsumed(sessionId, dropped);
}

function buffer(sessionId: string, bytes: Uint8Array): void {
  let entry = buffered.get(sessionId);
  if (!entry) {
    entry = { chunks: [], bytes: 0, expiry: setTimeout(() => expire(sessionId), BUFFER_CLAIM_MS) };
    buffered.set(sessionId, entry);
  }
  entry.chunks.push(bytes);
  entry.bytes += bytes.length;
  let dropped = 0;
  while (entry.bytes > BUFFER_CAP_BYTES && entry.chunks.length > 0) {
    const oldest = entry.chunks.shift()!;
    entry.bytes -= oldest.length;
    dropped += oldest.length;
  }
  if (dropped > 0) ackConsumed(sessionId, dropped);
}

export function onSessionData(payload: Json): void {
  const { sessionId, b64 } = (payload ?? {}) as { sessionId?: string; b64?: string };
  if (typeof sessionId !== 'string' || typeof b64 !== 'string') return;
  let bytes: Uint8Array;
  try {
    bytes = base64ToBytes(b64);
  } catch {
    return;
  }
  const writer = writers.get(sessionId);
  if (writer) writer(bytes);
  else if (!closedIds.has(sessionId)) buffer(sessionId, bytes);
}

export function onSessionClosed(payload: Json): void {
  const { sessionId, reason } = (payload ?? {}) as { sessionId?: string; reason?: string };
  if (typeof sessionId !== 'string') return;
  closeHandlers.get(sessionId)?.(String(reason ?? ''));
}

export function onSessionNotice(payload: Json): void {
  const { sessionId, notice, from } = (payload ?? {}) as { sessionId?: string; notice?: string; from?: unknown };
  if (typeof sessionId !== 'string' || (notice !== 'replayGap' && notice !== 'inputCut')) return;
  noticeHandlers.get(sessionId)?.(notice, typeof from === 'number' ? from : undefined);
}

export function listenSessionEvents(): void {
  if (listening) return;
  listening = true;
  listen('ssh-data', onSessionData);
  listen('ssh-closed', onSessionClosed);
  listen('ssh-notice', onSessionNotice);
}

export function setSessionWriter(sessionId: string, writer: Writer): void {
  closedIds.delete(sessionId);
  writers.set(sessionId, writer);
  const entry = buffered.get(sessionId);
  dropBuffer(sessionId);
  for (const chunk of entry?.chunks ?? []) writer(chunk);
}

export function setSessionCloseHandler(sessionId: string, handler: CloseHandler): void {
  closeHandlers.set(sessionId, handler);
}

export function setSessionNoticeHandler(sessionId: string, handler: NoticeHandler): void {
  noticeHandlers.set(sessionId, handler);
}

export function releaseSession(sessionId: string): void {
  writers.delete(sessionId);
  closeHandlers.delete(sessionId);
  noticeHandlers.delete(sessionId);
  dropBuffer(sessionId);
  forgetAck(sessionId);
  closedIds.delete(sessionId);
  closedIds.add(sessionId);
  if (closedIds.size > CLOSED_IDS_CAP) closedIds.delete(closedIds.values().next().value!);
}
