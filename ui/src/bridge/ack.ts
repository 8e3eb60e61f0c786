// Tells the back end how much output the terminal views have consumed, which drives its flow
// control: at once when a session has 256 KiB pending, else 200 ms after the first unacknowledged
// chunk. The timer is not restarted by later chunks.
import { invoke } from './transport';

export const ACK_BATCH_BYTES = 262_144;
export const ACK_DELAY_MS = 200;

const pending = new Map<string, number>();
const timers = new Map<string, ReturnType<typeof setTimeout>>();

export function ackConsumed(sessionId: string, byteCount: number): void {
  const count = (pending.get(sessionId) ?? 0) + byteCount;
  pending.set(sessionId, count);
  if (count >= ACK_BATCH_BYTES) {
    flushAck(sessionId);
    return;
  }
  if (!timers.has(sessionId)) timers.set(sessionId, setTimeout(() => flushAck(sessionId), ACK_DELAY_MS));
}

export function flushAck(sessionId: string): void {
  const count = pending.get(sessionId) ?? 0;
  pending.delete(sessionId);
  const timer = timers.get(sessionId);
  if (timer !== undefined) clearTimeout(timer);
  timers.delete(sessionId);
  if (count > 0) invoke('ssh_ack', { sessionId, bytes: count }).catch(() => {});
}

// A released session's pending count is dropped unsent.
export function forgetAck(sessionId: string): void {
  const timer = timers.get(sessionId);
  if (timer !== undefined) clearTimeout(timer);
  timers.delete(sessionId);
  pending.delete(sessionId);
}
