import { vi } from 'vitest';
import type { Pane, Settings, Tab } from '../../src/model';
import { createAppStore } from '../../src/store';
import { stripEscapes, type Notifications } from '../../src/agents';
import { createAgentTracking } from '../../src/agents/tracking';
import { base64ToBytes } from '../../src/bridge/base64';

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export const DEFAULT_SETTINGS = {
  agentDetect: true,
  quickApprove: true,
  notifyEnabled: true,
  notifyAgentsOnly: true,
  quietHours: false,
  quietStart: '22:00',
  quietEnd: '08:00',
  notifySound: 'ding',
  notifySoundVolume: 60,
  webhookUrl: '',
  webhookFormat: 'json',
  webhookDelayMin: 0,
  webhookRepeatMin: 0,
  defaultShell: '',
} as unknown as Settings;

export const pane = (over: Partial<Pane> = {}): Pane => ({
  id: 'p1',
  kind: 'ssh',
  title: 'web',
  status: 'connected',
  sessionId: 's1',
  ...over,
});

export const tab = (id: string, p: Pane, title = 'web'): Tab => ({ id, title, layout: { type: 'pane', pane: p }, activePaneId: p.id });

/** Agent tracking over a real store, a recording back end and fake timers (set up by the caller). */
export function makeTracking(tabs: Tab[], settings: Partial<Settings> = {}, answers: Record<string, (a: Record<string, unknown>) => unknown> = {}) {
  const calls: Call[] = [];
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown>) => {
    calls.push({ cmd, args });
    return answers[cmd]?.(args) ?? null;
  });
  const store = createAppStore({ invoke, forgetPromptSubmit: () => undefined, now: () => Date.now() });
  store.setState({ settings: { ...DEFAULT_SETTINGS, ...settings }, tabs, activeTabId: tabs[0]?.id ?? null, locale: 'en' });
  const submits = new Map<string, number>();
  const forgotten: string[] = [];
  const prompts: [string, string][] = [];
  const notifications = {
    notifyAgent: vi.fn(),
    queueWebhook: vi.fn(),
    flushNotifyDigest: vi.fn(),
    showNotification: vi.fn(),
    ensureNotifyPermission: vi.fn(async () => true),
  } satisfies Notifications;
  const focus = { window: false };
  // Unless a test sets the screen, it shows what was printed, escapes left out.
  let screen: string | null = null;
  let printed = '';
  const tracking = createAgentTracking({
    store,
    invoke,
    now: () => Date.now(),
    lastPromptSubmit: (id) => submits.get(id) ?? 0,
    forgetPromptSubmit: (id) => {
      forgotten.push(id);
      submits.delete(id);
    },
    sendPrompt: async (id, text) => {
      prompts.push([id, text]);
    },
    screen: () => ({ rows: (screen ?? stripEscapes(printed)).split(/\r?\n/).slice(-30), cursorRow: 0 }),
    windowFocused: () => focus.window,
    focusPane: () => undefined,
    notifications,
  });
  const paneNow = (paneId = 'p1') => {
    for (const t of store.getState().tabs) {
      const stack = [t.layout];
      while (stack.length) {
        const n = stack.pop()!;
        if (n.type === 'pane' && n.pane.id === paneId) return n.pane;
        if (n.type === 'split') stack.push(n.a, n.b);
      }
    }
    throw new Error(`no pane ${paneId}`);
  };
  return {
    store,
    calls,
    named: (cmd: string) => calls.filter((c) => c.cmd === cmd),
    sent: () => calls.filter((c) => c.cmd === 'ssh_send').map((c) => new TextDecoder().decode(base64ToBytes(c.args.b64 as string))),
    tracking,
    notifications,
    focus,
    prompts,
    forgotten,
    submit: (sessionId = 's1') => submits.set(sessionId, Date.now()),
    setScreen: (text: string) => {
      screen = text;
    },
    output: (text: string, tabId = 't', paneId = 'p1') => {
      printed += text;
      tracking.feed.output(tabId, paneId, new TextEncoder().encode(text));
    },
    paneNow,
  };
}
