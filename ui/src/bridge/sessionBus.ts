// One "ssh-data" and one "ssh-closed" listener for the whole page, handing each session's bytes and
// end reason to the pane that owns the session. Bytes that arrive before the pane registers its
// writer wait for it: at most BUFFER_CAP_BYTES per session (the oldest dropped first), and only for
// BUFFER_CLAIM_MS, so output for a session no pane ever claims cannot grow without end.
import { forgetAck } from './ack';
import { base64ToBytes } from './base64';
import { listen, type Json } from './transport';

export const CLOSED_IDS_CAP = 512;
export const BUFFER_CAP_BYTES = 8 * 1024 * 1024;
export const BUFFER_CLAIM_MS = 60_000;

type Writer = (bytes: Uint8Array) => void;
type CloseHandler = (reason: string) => void;

interface Buffered {
  chunks: Uint8Array[];
  bytes: number;
  expiry: ReturnType<typeof setTimeout>;
}

const writers = new Map<string, Writer>();
const closeHandlers = new Map<string, CloseHandler>();
const buffered = new Map<string, Buffered>();
// A Set keeps insertion order, so its first entry is the oldest released id.
const closedIds = new Set<string>();
let listening = false;

function dropBuffer(sessionId: string): void {
  const entry = buffered.get(sessionId);
  if (!entry) return;
  clearTimeout(entry.expiry);
  buffered.delete(sessionId);
}

function buffer(sessionId: string, bytes: Uint8Array): void {
  let entry = buffered.get(sessionId);
  if (!entry) {
    entry = { chunks: [], bytes: 0, expiry: setTimeout(() => dropBuffer(sessionId), BUFFER_CLAIM_MS) };
    buffered.set(sessionId, entry);
  }
  entry.chunks.push(bytes);
  entry.bytes += bytes.length;
  while (entry.bytes > BUFFER_CAP_BYTES && entry.chunks.length > 0) {
    const oldest = entry.chunks.shift()!;
    entry.bytes -= oldest.length;
  }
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

export function listenSessionEvents(): void {
  if (listening) return;
  listening = true;
  listen('ssh-data', onSessionData);
  listen('ssh-closed', onSessionClosed);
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

export function releaseSession(sessionId: string): void {
  writers.delete(sessionId);
  closeHandlers.delete(sessionId);
  dropBuffer(sessionId);
  forgetAck(sessionId);
  closedIds.delete(sessionId);
  closedIds.add(sessionId);
  if (closedIds.size > CLOSED_IDS_CAP) closedIds.delete(closedIds.values().next().value!);
}
