// The page's agent tracking: one tracker per pane fed by its view, a 1.5 s tick per pane that
// writes the state into the pane record, and what follows from it (queued prompts, notifications,
// webhook reminders, resume offers).
import type { AgentState, Pane, Tab } from '../model';
import type { AppStore, Invoke } from '../store';
import { findPane, paneList } from '../layout';
import { textToBase64 } from '../bridge';
import { shellFlavour, type AgentFeed, type AgentStateMessage } from '../terminal';
import type { Notifications } from './notify';
import { extractQuestionLine } from './question';
import { agentSessionPatch, lastPathComponent, resumeCommand, startupCommand } from './resume';
import { announceStateChange, remindByWebhook, resetReminder } from './stateChange';
import type { Screen } from './classify';
import {
  AgentTracker,
  atRest,
  decideState,
  resetDecoder,
  screenText,
  trackHook,
  trackKeystroke,
  trackOutput,
  trackProcess,
  trackReply,
  trackScreen,
  trackShellPrompt,
} from './tracker';

export const TICK_MS = 1500;

export interface TrackingDeps {
  store: AppStore;
  invoke: Invoke;
  now(): number;
  lastPromptSubmit(sessionId: string): number;
  forgetPromptSubmit(sessionId: string): void;
  sendPrompt(sessionId: string, text: string): Promise<void>;
  /** The screen of a pane's view as drawn, null without a view. */
  screen(paneId: string): Screen | null;
  windowFocused(): boolean;
  focusPane(paneId: string): void;
  notifications: Notifications;
}

export interface AgentLog {
  buf: string;
  state: AgentState;
  reason: string;
}

export interface AgentTracking {
  feed: AgentFeed;
  /** Sends a quick reply or stall-pill key to a pane's session. */
  reply(tabId: string, paneId: string, text: string): void;
  runOffer(tabId: string, paneId: string, which: 'resume' | 'startup'): void;
  getPaneAgentLog(paneId: string): AgentLog | null;
}

const ignore = () => undefined;

export function createAgentTracking(deps: TrackingDeps): AgentTracking {
  const { store, invoke } = deps;
  const trackers = new Map<string, AgentTracker>();
  // The status each pane had at its last look; a pane absent here has no tick yet.
  const ticking = new Map<string, Pane['status']>();
  // One beat drives every pane's tick: a timer per pane would wake an idle window once per pane
  // every 1.5 s, for ticks that nearly always find nothing changed. Once every pane is at rest the
  // beat stops too, and output, input, a hook message or a change of a pane starts it again.
  let beat: ReturnType<typeof setInterval> | null = null;
  const wake = () => {
    if (beat === null && ticking.size > 0) beat = setInterval(tickAll, TICK_MS);
  };
  const sleep = () => {
    if (beat === null) return;
    clearInterval(beat);
    beat = null;
  };

  const tracker = (paneId: string) => {
    let t = trackers.get(paneId);
    if (!t) {
      t = new AgentTracker();
      trackers.set(paneId, t);
    }
    return t;
  };
  const located = (tabId: string, paneId: string): { tab: Tab; pane: Pane } | null => {
    const tab = store.getState().tabs.find((x) => x.id === tabId);
    const pane = tab ? findPane(tab.layout, paneId) : null;
    return tab && pane ? { tab, pane } : null;
  };
  const panesNow = () => store.getState().tabs.flatMap((tab) => paneList(tab.layout).map((pane) => ({ tab, pane })));
  const detecting = () => store.getState().settings?.agentDetect !== false;
  const shellOf = (pane: Pane) => shellFlavour(pane.kind, store.getState().settings?.defaultShell);

  // A prompt typed where no agent runs would run as a shell command.
  const agentRuns = (pane: Pane, t: AgentTracker) => (pane.kind === 'local' ? Boolean(pane.agentProc) : t.seenTui);

  const feed: AgentFeed = {
    output(tabId, paneId, bytes) {
      wake();
      const t = tracker(paneId);
      if (!detecting()) {
        resetDecoder(t);
        return;
      }
      const left = t.agentOffAt;
      const learned = trackOutput(t, bytes, deps.now(), () => deps.screen(paneId));
      if (learned.sawAgent || learned.sawTui) store.getState().setPane(tabId, paneId, learned);
      if (t.agentOffAt !== left) tickNow(paneId);
    },
    keystroke(_tabId, paneId, data) {
      wake();
      const t = tracker(paneId);
      // Answers whether the input gives the agent a prompt: the pane records its submit time then.
      if (!detecting()) {
        trackKeystroke(t, data, deps.now());
        return data.includes('\r');
      }
      const before = t.lastActivity;
      const submits = trackKeystroke(t, data, deps.now(), data.includes('\r') || data === '\x1b' ? deps.screen(paneId) : null);
      // A prompt or an answer sets the agent to work: the row says so at once, not a beat later.
      if (t.lastActivity !== before) tickNow(paneId);
      return submits;
    },
    shellPrompt(_tabId, paneId) {
      trackShellPrompt(tracker(paneId), deps.now());
      tickNow(paneId);
    },
    hookMessage(tabId, paneId, message: AgentStateMessage) {
      wake();
      const now = deps.now();
      const first = trackHook(tracker(paneId), message.state, now);
      const at = located(tabId, paneId);
      if (!at) return;
      const patch: Partial<Pane> = first && !at.pane.sawAgent ? { sawAgent: true } : {};
      const session = message.sessionId ? agentSessionPatch(at.pane, message.sessionId, message.cwd, now) : null;
      if (session) Object.assign(patch, session);
      if (Object.keys(patch).length > 0) store.getState().setPane(tabId, paneId, patch);
      const name = session?.agentSession ? lastPathComponent(session.agentSession.cwd) : '';
      if (name !== '') store.getState().autoNameTab(tabId, name);
      // The agent says its state outright: a spell between two beats, such as a tool run of a
      // moment after an answer, shows too.
      tickNow(paneId);
    },
  };

  const send = (sessionId: string, text: string) =>
    invoke('ssh_send', { sessionId, b64: textToBase64(text) }).catch(ignore);

  const reply = (tabId: string, paneId: string, text: string) => {
    const at = located(tabId, paneId);
    if (!at || at.pane.readOnly || !at.pane.sessionId) return;
    const t = tracker(paneId);
    wake();
    if (trackReply(t, deps.now(), deps.screen(paneId))) store.getState().setPane(tabId, paneId, { agentState: 'working' });
    void send(at.pane.sessionId, text);
    deps.focusPane(paneId);
  };

  const runOffer = (tabId: string, paneId: string, which: 'resume' | 'startup') => {
    const at = located(tabId, paneId);
    if (!at || at.pane.readOnly || !at.pane.sessionId) return;
    const { pane } = at;
    if (which === 'resume' && pane.resumeOffer) {
      void send(pane.sessionId!, `${resumeCommand(pane.resumeOffer, shellOf(pane))}\n`);
      store.getState().setPane(tabId, paneId, { resumeOffer: undefined });
    } else if (which === 'startup' && pane.startupOffer) {
      void send(pane.sessionId!, `${startupCommand(pane.startupOffer, shellOf(pane))}\n`);
      store.getState().setPane(tabId, paneId, { startupOffer: undefined });
    } else return;
    deps.focusPane(paneId);
  };

  const sendQueuedPrompt = (tabId: string, pane: Pane, t: AgentTracker) => {
    const text = pane.queuedPrompt;
    if (!text || !pane.sessionId) return;
    if (!agentRuns(pane, t)) {
      // Kept queued for a later turn and shown instead of typed.
      store.getState().showToast(text, 6000, 'warn');
      return;
    }
    store.getState().setPane(tabId, pane.id, { queuedPrompt: undefined });
    deps.sendPrompt(pane.sessionId, text).catch(ignore);
  };

  // Answers whether the pane is at rest: its next tick can change nothing.
  const tick = ({ tab, pane }: { tab: Tab; pane: Pane }): boolean => {
    const paneId = pane.id;
    const tabId = tab.id;
    const t = tracker(paneId);
    if (pane.status !== 'connected') {
      if (pane.sessionId && t.wasConnected) {
        invoke('coord_forget', { sessionId: pane.sessionId }).catch(ignore);
        deps.forgetPromptSubmit(pane.sessionId);
      }
      t.wasConnected = false;
      return true;
    }
    t.wasConnected = true;
    const s = store.getState();
    if (!detecting()) {
      resetReminder(t);
      if (t.current !== 'idle') {
        t.current = 'idle';
        s.setPane(tabId, paneId, { agentState: undefined });
      }
      return true;
    }
    const now = deps.now();
    if (pane.kind === 'local') trackProcess(t, pane.agentProc, now);
    const screen = t.screenDirty ? deps.screen(paneId) : null;
    if (screen) trackScreen(t, screen, now);
    const next = decideState(t, now, pane.sessionId ? deps.lastPromptSubmit(pane.sessionId) : 0);
    const focused = deps.windowFocused();
    const common = { settings: s.settings, locale: s.locale, pane, tabTitle: tab.title ?? '', notifications: deps.notifications };
    remindByWebhook(t, next, { ...common, windowFocused: focused, now });
    if (next === t.current) return atRest(t, now);
    const prev = t.current;
    t.current = next;
    const asking = next === 'waiting' || next === 'stalled' ? (screen ?? deps.screen(paneId)) : null;
    const question = asking ? extractQuestionLine(screenText(asking)) : '';
    s.setPane(tabId, paneId, { agentState: next, agentLastLine: question === '' ? undefined : question });
    if (next === 'done') sendQueuedPrompt(tabId, pane, t);
    announceStateChange({ ...common, inView: focused && s.activeTabId === tabId }, next, prev, question);
    return atRest(t, now);
  };

  // Decides a pane's state at once, when what happened settles it without waiting for the beat:
  // the user gave the agent work, the agent spoke through its hook, or it has left and what it
  // last was no longer holds.
  const tickNow = (paneId: string) => {
    const at = panesNow().find((x) => x.pane.id === paneId);
    if (at && ticking.has(paneId)) tick(at);
  };

  const tickAll = () => {
    let resting = true;
    for (const at of panesNow()) {
      if (ticking.has(at.pane.id) && !tick(at)) resting = false;
    }
    if (resting) sleep();
  };

  // Panes come and go with the store: each is ticked by the beat from the next one on. A new pane,
  // a change of a pane's status and a change of the detection setting wake a resting beat.
  let detected = detecting();
  const procs = new Map<string, string | undefined>();
  const follow = () => {
    const seen = new Set<string>();
    const procChanged: string[] = [];
    let changed = detected !== detecting();
    detected = detecting();
    for (const { tab, pane } of panesNow()) {
      seen.add(pane.id);
      const last = ticking.get(pane.id);
      if (last !== pane.status) {
        changed = true;
        ticking.set(pane.id, pane.status);
        if (last !== undefined && (pane.status === 'error' || pane.status === 'closed')) tracker(pane.id).promptSeen = false;
      }
      if (procs.has(pane.id) && procs.get(pane.id) !== pane.agentProc) procChanged.push(pane.id);
      procs.set(pane.id, pane.agentProc);
      if (pane.autoResume && pane.status === 'connected' && pane.sessionId) {
        store.getState().setPane(tab.id, pane.id, { autoResume: undefined });
        runOffer(tab.id, pane.id, pane.resumeOffer ? 'resume' : 'startup');
      }
    }
    for (const id of ticking.keys()) {
      if (seen.has(id)) continue;
      ticking.delete(id);
      trackers.delete(id);
      procs.delete(id);
    }
    if (changed || procChanged.length > 0) wake();
    if (ticking.size === 0) sleep();
    for (const id of procChanged) tickNow(id);
  };

  store.subscribe(follow);
  follow();

  return {
    feed,
    reply,
    runOffer,
    getPaneAgentLog(paneId) {
      const t = trackers.get(paneId);
      return t ? { buf: t.recent, state: t.current, reason: t.reason } : null;
    },
  };
}
