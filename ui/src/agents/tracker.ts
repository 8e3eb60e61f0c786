// One pane's running judgement of what its agent is doing, fed by output, keystrokes and hook
// messages, and turned into a state by the tick.
import type { AgentState } from '../model';
import type { AgentStateMessage } from '../terminal';
import { classifyOutput, stripEscapes } from './classify';

export type HookState = AgentStateMessage['state'];

export const RECENT_MAX = 2000;
export const HOOK_TRUST_MS = 600_000;
export const STALL_MS = 120_000;
export const ACTIVE_MS = 4000;
export const DONE_QUIET_MS = 8000;
/**
 * How much of a chunk's end is read. An agent's redraw, status line and prompt fit well inside it;
 * longer chunks come from output pouring in, where reading every byte cost as much as drawing it.
 */
export const READ_TAIL_BYTES = 16_384;

export class AgentTracker {
  decoder = new TextDecoder();
  recent = '';
  lastActivity = 0;
  lastCue = 0;
  promptSeen = false;
  hookState: HookState | null = null;
  hookTime = 0;
  seenAgent = false;
  seenTui = false;
  current: AgentState = 'idle';
  reason = '';
  wasConnected = false;
  /** Start of the current waiting or stalled spell, for webhook reminders. */
  waitingSince = 0;
  lastReminder = 0;
}

/** What an output chunk newly taught the tracker that belongs in the pane record. */
export interface Learned {
  sawAgent?: true;
  sawTui?: true;
}

export function resetDecoder(t: AgentTracker): void {
  t.decoder = new TextDecoder();
}

/** The chunk's last `READ_TAIL_BYTES`, from a character's first byte on. */
function tailOf(bytes: Uint8Array): Uint8Array {
  let start = bytes.length - READ_TAIL_BYTES;
  while ((bytes[start] & 0xc0) === 0x80) start++;
  return bytes.subarray(start);
}

export function trackOutput(t: AgentTracker, bytes: Uint8Array, now: number): Learned {
  const long = bytes.length > READ_TAIL_BYTES;
  // What the chunk before left of a character belongs with bytes that are not read.
  if (long) resetDecoder(t);
  const text = t.decoder.decode(long ? tailOf(bytes) : bytes, { stream: true });
  const recent = t.recent + stripEscapes(text);
  t.recent = recent.length > RECENT_MAX ? recent.slice(recent.length - RECENT_MAX) : recent;
  const c = classifyOutput(text, t.recent);
  if (c.reason !== '') t.reason = c.reason;
  const learned: Learned = {};
  if (c.strong && !t.seenAgent) {
    t.seenAgent = true;
    learned.sawAgent = true;
  }
  if ((c.spinner || c.strong) && !t.seenTui) {
    t.seenTui = true;
    learned.sawTui = true;
  }
  if (c.working) {
    t.lastActivity = now;
    t.lastCue = now;
    t.promptSeen = false;
  }
  if (c.waiting && !hookTrusted(t, now)) t.promptSeen = true;
  return learned;
}

function hookTrusted(t: AgentTracker, now: number): boolean {
  return t.hookTime > 0 && now - t.hookTime < HOOK_TRUST_MS;
}

/** Typed input; answers whether it submits a prompt. */
export function trackKeystroke(t: AgentTracker, data: string, now: number): boolean {
  t.promptSeen = false;
  if (t.hookState === 'waiting') t.hookState = null;
  t.recent = '';
  if (t.seenTui) t.lastActivity = now;
  return data.includes('\r');
}

/** A hook message; answers whether it is the first sign of an agent in the pane. */
export function trackHook(t: AgentTracker, state: HookState, now: number): boolean {
  t.hookTime = now;
  t.reason = `hook:${state}`;
  const first = !t.seenAgent;
  t.seenAgent = true;
  t.hookState = state;
  if (state === 'working') t.lastActivity = now;
  if (state !== 'waiting') t.promptSeen = false;
  return first;
}

/** A quick reply or a stall-pill key; answers whether the state turns "working" at once. */
export function trackReply(t: AgentTracker, now: number): boolean {
  t.promptSeen = false;
  t.recent = '';
  t.lastActivity = now;
  if (t.current !== 'waiting' && t.current !== 'stalled') return false;
  t.current = 'working';
  return true;
}

/**
 * Whether the tick would decide "idle" from now on, however long it waits, until the pane gets
 * output, input or a hook message: no agent or agent interface has been seen (a hook message marks
 * one seen), no prompt is on screen and the last activity has passed.
 */
export function atRest(t: AgentTracker, now: number): boolean {
  return t.current === 'idle' && !t.seenAgent && !t.seenTui && !t.promptSeen && now - t.lastActivity >= ACTIVE_MS;
}

/** The state the tick decides on; `submit` is the time of the last prompt submitted in the session. */
export function decideState(t: AgentTracker, now: number, submit: number): AgentState {
  if (hookTrusted(t, now) && t.hookState !== null) {
    if (t.hookState !== 'working') return t.hookState;
    return now - Math.max(t.lastActivity, t.hookTime) > STALL_MS ? 'stalled' : 'working';
  }
  if (t.promptSeen) return 'waiting';
  const quiet = now - t.lastActivity;
  if (quiet < ACTIVE_MS) return 'working';
  if (t.seenTui && submit > 0 && t.lastCue >= submit) return quiet >= DONE_QUIET_MS ? 'done' : 'working';
  if (t.seenAgent && t.lastActivity > 0 && quiet > STALL_MS) return 'stalled';
  return 'idle';
}
