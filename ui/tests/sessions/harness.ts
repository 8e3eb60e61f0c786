import { vi } from 'vitest';
import type { Pane, Server, Settings, Tab } from '../../src/model';
import { createAppStore } from '../../src/store';
import { PaneSession } from '../../src/sessions/paneSession';
import { useSessionUi } from '../../src/sessions/sessionUi';
import type { SessionBinding } from '../../src/terminal';
import type { SessionNotice } from '../../src/bridge';
import { findPane } from '../../src/layout';

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

/** An answer of the recorded back end: a value, or a function of the arguments that may throw its error text. */
export type Answer = unknown | ((args: Record<string, unknown>) => unknown);

/** A back end that records every command and answers from a script; a list answers one entry per call. */
export function recordedBackend(script: Record<string, Answer | Answer[]>) {
  const calls: Call[] = [];
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown>) => {
    calls.push({ cmd, args });
    let answer = script[cmd];
    if (Array.isArray(answer)) answer = answer.length > 1 ? answer.shift() : answer[0];
    return typeof answer === 'function' ? (answer as (a: Record<string, unknown>) => unknown)(args) : (answer ?? null);
  });
  return { invoke, calls, named: (cmd: string) => calls.filter((c) => c.cmd === cmd).map((c) => c.args), script };
}

export const fail = (text: string) => () => {
  throw text;
};

/** A terminal view as the pane session sees it, recording what is written into it. */
export function fakeView(paneId: string, tabId: string, pane: () => Pane) {
  const lines: string[] = [];
  const restoredWrites: string[] = [];
  const state = {
    mounted: true,
    session: undefined as string | undefined,
    position: 0,
    dirty: false,
    buffer: '',
    focused: 0,
    closeHandlers: new Map<string, (reason: string) => void>(),
    noticeHandlers: new Map<string, (notice: SessionNotice, from?: number) => void>(),
    released: [] as string[],
  };
  const binding: SessionBinding = {
    tabId,
    paneId,
    pane,
    fit: () => ({ cols: 120, rows: 40 }),
    bind: (sessionId, position, onClose, onNotice) => {
      state.session = sessionId;
      state.position = position;
      state.closeHandlers.set(sessionId, onClose);
      state.noticeHandlers.set(sessionId, onNotice);
    },
    unbind: () => {
      const s = state.session;
      if (s) state.released.push(s);
      state.session = undefined;
      return s;
    },
    currentSession: () => state.session,
    position: () => state.position,
    continueAt: (position) => {
      state.position = position;
    },
    takeDirty: () => {
      const d = state.dirty;
      state.dirty = false;
      return d;
    },
    serialize: () => state.buffer,
    writeRestored: async (text) => {
      restoredWrites.push(text);
    },
    writeLine: (text) => lines.push(text),
    focus: () => {
      state.focused += 1;
    },
    isMounted: () => state.mounted,
  };
  return {
    binding,
    lines,
    restoredWrites,
    state,
    close: (reason: string) => state.closeHandlers.get(state.session ?? '')?.(reason),
    notice: (sessionId: string, notice: SessionNotice, from?: number) =>
      state.noticeHandlers.get(sessionId)?.(notice, from),
  };
}

// eslint-disable-next-line no-control-regex
export const plain = (line: string) => line.replace(/\x1b\[[0-9;]*m/g, '');

export interface Setup {
  pane: Pane;
  servers?: Server[];
  settings?: Partial<Settings>;
  script?: Record<string, Answer | Answer[]>;
  confirm?: boolean[];
  saved?: string[];
}

/** A pane in a real store, its session run against a recorded back end. */
export function setup({ pane, servers = [], settings = {}, script = {}, confirm = [], saved = [] }: Setup) {
  const backend = recordedBackend(script);
  const store = createAppStore({ invoke: backend.invoke, forgetPromptSubmit: () => undefined, now: () => 0 });
  const tab: Tab = { id: 't', title: 't', layout: { type: 'pane', pane }, activePaneId: pane.id };
  store.setState({ tabs: [tab], activeTabId: 't', servers, settings: settings as Settings, locale: 'en' });
  const current = () => {
    const t = store.getState().tabs.find((x) => x.id === 't');
    return (t && findPane(t.layout, pane.id)) ?? pane;
  };
  const view = fakeView(pane.id, 't', current);
  const questions: string[] = [];
  const forgotten: string[] = [];
  const session = new PaneSession(view.binding, {
    invoke: backend.invoke,
    store: () => store.getState(),
    confirm: async (message) => {
      questions.push(message);
      return confirm.shift() ?? false;
    },
    ui: useSessionUi.getState(),
    forgetSeenPrompt: (tabId, paneId) => forgotten.push(`${tabId}/${paneId}`),
    savedPaneIds: new Set(saved),
  });
  const ui = () => useSessionUi.getState().panes[pane.id];
  return { ...backend, store, view, session, pane: current, questions, forgotten, ui, text: () => view.lines.map(plain) };
}

export const settle = async (rounds = 20) => {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
};
