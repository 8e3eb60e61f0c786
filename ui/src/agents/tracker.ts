// One pane's running judgement of what its agent is doing, fed by output, keystrokes and hook
// messages, and turned into a state by the tick.
import type { AgentState } from '../model';
import type { AgentStateMessage } from '../terminal';
import { agentLeft, classifyOutput, readScreen, splitUnfinishedString, stripEscapes, type Screen, type ScreenReading } from './classify';

export type HookState = AgentStateMessage['state'];

export const RECENT_MAX = 2000;
export const HOOK_TRUST_MS = 600_000;
export const STALL_MS = 120_000;
export const ACTIVE_MS = 4000;
export const DONE_QUIET_MS = 8000;
/**
 * How long a prompt the agent took counts as work before the agent shows any sign of it: the first
 * answer of a model service, or a turn starting on a busy machine, can take seconds; an Enter that
 * gave the agent nothing to do must not count as work for ever.
 */
export const FIRST_SIGN_MS = 30_000;
/**
 * How much of a chunk's end is read. An agent's redraw, status line and prompt fit well inside it;
 * longer chunks come from output pouring in, where reading every byte cost as much as drawing it.
 */
export const READ_TAIL_BYTES = 16_384;

export class AgentTracker {
  decoder = new TextDecoder();
  /** The start of a window title or the like that the chunk before left unfinished. */
  unfinished = '';
  recent = '';
  lastActivity = 0;
  lastCue = 0;
  promptSeen = false;
  /** When the drawn screen last showed a question. */
  promptAt = 0;
  /** The screen as it was when the user answered the question on it, until it is drawn anew. */
  answeredScreen = '';
  /** Output came since the screen was last read. */
  screenDirty = false;
  /** The last signs of an agent running in the pane, and of the pane's shell being back. */
  agentOnAt = 0;
  agentOffAt = 0;
  /** When the user last gave the agent a prompt. */
  submittedAt = 0;
  /** The process table named an agent at the last look (local panes). */
  procSeen = false;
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
  t.unfinished = '';
}

/** The chunk's last `READ_TAIL_BYTES`, from a character's first byte on. */
function tailOf(bytes: Uint8Array): Uint8Array {
  let start = bytes.length - READ_TAIL_BYTES;
  while ((bytes[start] & 0xc0) === 0x80) start++;
  return bytes.subarray(start);
}

export const screenText = (screen: Screen) => screen.rows.join('\n');

/** `screen` reads the drawn screen with the chunk already in it. */
export function trackOutput(t: AgentTracker, bytes: Uint8Array, now: number, screen: () => Screen | null = () => null): Learned {
  const long = bytes.length > READ_TAIL_BYTES;
  // What the chunk before left of a character belongs with bytes that are not read.
  if (long) resetDecoder(t);
  // A title split between two chunks is read whole with the second, so its glyphs never pass for drawn ones.
  const [text, unfinished] = splitUnfinishedString(t.unfinished + t.decoder.decode(long ? tailOf(bytes) : bytes, { stream: true }));
  t.unfinished = unfinished;
  const recent = t.recent + stripEscapes(text);
  t.recent = recent.length > RECENT_MAX ? recent.slice(recent.length - RECENT_MAX) : recent;
  t.screenDirty = true;
  const c = classifyOutput(text, t.recent, () => {
    const s = screen();
    return s ? screenText(s) : '';
  });
  if (c.reason !== '') t.reason = c.reason;
  if (c.strong) t.agentOnAt = now;
  if (agentLeft(text)) t.agentOffAt = now;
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

/** Whether an agent runs in the pane, as far as its signs tell: one was seen since the shell was last back. */
export function agentOn(t: AgentTracker): boolean {
  return t.agentOnAt > t.agentOffAt;
}

/**
 * A look at the drawn screen. A question on it counts while the hook trusts too: the agent sends
 * its hook message about a question late, after the screen shows it. The screen the user answered
 * counts again only once it is drawn anew.
 */
export function trackScreen(t: AgentTracker, screen: Screen, now: number): ScreenReading {
  t.screenDirty = false;
  const reading = readScreen(screen);
  if (reading.agentInput) t.agentOnAt = now;
  if (reading.working) {
    t.lastActivity = now;
    t.lastCue = now;
  }
  if (!reading.question) {
    // The question is no longer drawn: whatever asked it is answered.
    t.answeredScreen = '';
    t.promptSeen = false;
  } else if (screenText(screen) !== t.answeredScreen) {
    t.promptSeen = true;
    t.promptAt = now;
  }
  return reading;
}

/** The shell of the pane shows its prompt again: whatever ran in it has ended. */
export function trackShellPrompt(t: AgentTracker, now: number): void {
  t.agentOffAt = now;
}

/** What the process table says of a local pane: the agent it names, if any. */
export function trackProcess(t: AgentTracker, agent: string | undefined, now: number): void {
  const seen = agent !== undefined;
  if (seen === t.procSeen) return;
  t.procSeen = seen;
  if (seen) t.agentOnAt = now;
  else t.agentOffAt = now;
}

/**
 * Typed input, with the screen as drawn when it submits; answers whether it submits a prompt to
 * an agent. An Enter that answers a question the agent asks, or that starts a program from the
 * shell, gives the agent no prompt to work on.
 */
export function trackKeystroke(t: AgentTracker, data: string, now: number, screen: Screen | null = null): boolean {
  const enter = data.includes('\r');
  // The screen as drawn says whether a question is open; what a tick last saw may be gone since.
  const drawn = screen ? trackScreen(t, screen, now).question : t.promptSeen;
  const asked = drawn || t.hookState === 'waiting';
  if (screen && asked && (enter || data === '\x1b')) t.answeredScreen = screenText(screen);
  t.promptSeen = false;
  if (t.hookState === 'waiting') t.hookState = null;
  t.recent = '';
  const submits = enter && !asked && agentOn(t);
  if (submits) t.submittedAt = now;
  // The agent works once it has a prompt, or an answer to what it asked about one; a prompt being
  // typed, or the questions an agent asks before its first prompt, give it nothing to do.
  const resumes = enter && asked && agentOn(t) && t.submittedAt > t.agentOffAt;
  if (submits || resumes) t.lastActivity = now;
  return submits;
}

/** A hook message; answers whether it is the first sign of an agent in the pane. */
export function trackHook(t: AgentTracker, state: HookState, now: number): boolean {
  t.hookTime = now;
  t.agentOnAt = now;
  t.reason = `hook:${state}`;
  const first = !t.seenAgent;
  t.seenAgent = true;
  t.hookState = state;
  if (state === 'working') t.lastActivity = now;
  if (state !== 'waiting') t.promptSeen = false;
  return first;
}

/**
 * A quick reply or a stall-pill key, with the screen it answers; answers whether the state turns
 * "working" at once.
 */
export function trackReply(t: AgentTracker, now: number, screen: Screen | null = null): boolean {
  if (screen) t.answeredScreen = screenText(screen);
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
  // The hook speaks for the agent that sent it: once the shell is back after it, not any more.
  if (hookTrusted(t, now) && t.hookState !== null && t.hookTime > t.agentOffAt) {
    if (t.promptSeen && t.promptAt > t.hookTime) return 'waiting';
    if (t.hookState !== 'working') return t.hookState;
    return now - Math.max(t.lastActivity, t.hookTime) > STALL_MS ? 'stalled' : 'working';
  }
  if (t.promptSeen) return 'waiting';
  const quiet = now - t.lastActivity;
  if (quiet < ACTIVE_MS) return 'working';
  // Done and stalled speak of an agent still running: once the shell is back they no longer apply.
  const running = agentOn(t) && submit > t.agentOffAt;
  if (t.seenTui && submit > 0 && t.lastCue >= submit && running) return quiet >= DONE_QUIET_MS ? 'done' : 'working';
  if (running && t.lastCue < submit && now - submit < FIRST_SIGN_MS) return 'working';
  if (t.seenAgent && t.lastActivity > 0 && quiet > STALL_MS && agentOn(t)) return 'stalled';
  return 'idle';
}
