// What a pane's change of agent state tells the user: notifications, webhook texts, reminders.
import type { AgentState, Pane, Settings } from '../model';
import { translate } from '../i18n';
import type { Notifications } from './notify';
import type { AgentTracker } from './tracker';

/** Whether a pane may notify at all. */
export function notifyAllowed(settings: Settings | null, pane: Pane): boolean {
  if (settings?.notifyEnabled === false) return false;
  if (settings?.notifyAgentsOnly !== false && !pane.sawAgent) return false;
  return !pane.muteNotify;
}

export interface ChangeContext {
  settings: Settings | null;
  locale: string;
  pane: Pane;
  tabTitle: string;
  /** The window has focus and the pane's tab is the active one: the user sees it already. */
  inView: boolean;
  notifications: Notifications;
}

const webhookText = (title: string, what: string) => `[Quorvane] ${title} — ${what}`;

export function announceStateChange(ctx: ChangeContext, next: AgentState, prev: AgentState, question: string): void {
  const { settings, locale, pane, tabTitle, notifications } = ctx;
  if (!notifyAllowed(settings, pane) || ctx.inView) return;
  const body = question === '' ? tabTitle : `${tabTitle} — ${question}`;
  if (next === 'waiting' && prev !== 'waiting') {
    notifications.notifyAgent(translate(locale, 'notify.waiting'), body, `wait-${pane.id}`);
  } else if (next === 'stalled') {
    notifications.notifyAgent(translate(locale, 'notify.stalled'), body, `stall-${pane.id}`);
  } else if (next === 'done' && prev === 'working') {
    const done = translate(locale, 'notify.done');
    notifications.notifyAgent(done, tabTitle, `done-${pane.id}`);
    const address = (settings?.webhookUrl ?? '').trim();
    if (address !== '') notifications.queueWebhook(address, webhookText(tabTitle, done));
  }
}

export function resetReminder(t: AgentTracker): void {
  t.waitingSince = 0;
  t.lastReminder = 0;
}

export interface ReminderContext {
  settings: Settings | null;
  locale: string;
  pane: Pane;
  tabTitle: string;
  windowFocused: boolean;
  notifications: Notifications;
  now: number;
}

/** Runs on every tick of a connected pane with detection on. */
export function remindByWebhook(t: AgentTracker, state: AgentState, ctx: ReminderContext): void {
  if (state !== 'waiting' && state !== 'stalled') {
    resetReminder(t);
    return;
  }
  const { settings, now } = ctx;
  if (t.waitingSince === 0) t.waitingSince = now;
  const address = (settings?.webhookUrl ?? '').trim();
  if (address === '' || !notifyAllowed(settings, ctx.pane) || ctx.windowFocused) return;
  const delay = (settings?.webhookDelayMin ?? 0) * 60_000;
  const repeat = (settings?.webhookRepeatMin ?? 0) * 60_000;
  const due =
    (t.lastReminder === 0 && now - t.waitingSince >= delay) ||
    (t.lastReminder !== 0 && repeat > 0 && now - t.lastReminder >= repeat);
  if (!due) return;
  t.lastReminder = now;
  const what = translate(ctx.locale, state === 'waiting' ? 'notify.waiting' : 'notify.stalled');
  ctx.notifications.queueWebhook(address, webhookText(ctx.tabTitle, what));
}
