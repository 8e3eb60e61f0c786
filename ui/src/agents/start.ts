// Wires agent tracking into the page: the panes' feed and sound, the store, the back end.
import { call, lastPromptSubmit, forgetPromptSubmit, sendPrompt } from '../bridge';
import { useStore } from '../store';
import { getPaneScreen } from '../terminal';
import { createNotifications, type Notifications } from './notify';
import type { PaneActions } from './PanePills';
import { createSoundPlayer } from './sound';
import { createAgentTracking, type AgentLog, type AgentTracking } from './tracking';
import { paneBox } from './paneBox';

let reconnectPane: (tabId: string, paneId: string) => void = () => undefined;

/** The pane sessions hand over their manual reconnect, which the stall pill offers. */
export function setPaneReconnect(reconnect: (tabId: string, paneId: string) => void): void {
  reconnectPane = reconnect;
}

function focusPane(paneId: string): void {
  paneBox(paneId)?.querySelector<HTMLElement>('.xterm-helper-textarea')?.focus();
}

export interface StartedAgents {
  tracking: AgentTracking;
  notifications: Notifications;
  actions: PaneActions;
  playNotifySound(name: string, volume: number): void;
}

let started: StartedAgents | null = null;

/** A desktop notification under the agents' limits; for coordination notices and budget alerts too. */
export function notifyAgent(title: string, body: string, key: string): void {
  started?.notifications.notifyAgent(title, body, key);
}

export function getPaneAgentLog(paneId: string): AgentLog | null {
  return started?.tracking.getPaneAgentLog(paneId) ?? null;
}

export function playNotifySound(name: string, volume: number): void {
  started?.playNotifySound(name, volume);
}

/** Starts the page's agent tracking once; later calls answer the running one. */
export function startAgents(): StartedAgents {
  if (started) return started;
  const playNotifySound = createSoundPlayer();
  const notifications = createNotifications({
    invoke: call,
    settings: () => useStore.getState().settings,
    locale: () => useStore.getState().locale,
    now: Date.now,
    playNotifySound,
  });
  const tracking = createAgentTracking({
    store: useStore,
    invoke: call,
    now: Date.now,
    lastPromptSubmit,
    forgetPromptSubmit,
    sendPrompt,
    screen: getPaneScreen,
    windowFocused: () => document.hasFocus(),
    focusPane,
    notifications,
  });
  const actions: PaneActions = {
    reply: tracking.reply,
    runOffer: tracking.runOffer,
    reconnect: (tabId, paneId) => reconnectPane(tabId, paneId),
  };
  started = { tracking, notifications, actions, playNotifySound };
  return started;
}
