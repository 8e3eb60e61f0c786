// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { base64ToBytes } from '../../src/bridge/base64';
import type { Tab } from '../../src/model';
import { RightPanel } from '../../src/rightPanel';
import { useStore } from '../../src/store';
import { recordedPage } from '../recordedPage';
import { DEFAULT_SETTINGS, pane, tab } from '../agents/harness';

const page = recordedPage();
afterEach(() => {
  act(() => useStore.setState({ sessionsOpen: false }));
});

const flush = () => act(() => new Promise<void>((r) => setTimeout(r, 0)));

async function show(tabs: Tab[] = [], extra: Record<string, unknown> = {}) {
  act(() =>
    useStore.setState({
      locale: 'en',
      settings: DEFAULT_SETTINGS,
      tabs,
      activeTabId: tabs[0]?.id ?? null,
      servers: [],
      coordLog: [],
      toastMsg: null,
      sessionsOpen: true,
      ...extra,
    }),
  );
  act(() => page.root.render(<RightPanel />));
  await flush();
}

const all = (sel: string) => [...page.host.querySelectorAll(sel)];
const click = (el: Element | null | undefined) => act(() => (el as HTMLElement).click());
const button = (text: string) => all('button').find((b) => b.textContent?.startsWith(text));
const typed = () => page.sent.filter((s) => s.cmd === 'ssh_send').map((s) => new TextDecoder().decode(base64ToBytes(String((s.args as { b64: string }).b64))));

const record = (n: number, cwd: string | null, sessionId = `session-${n}`) => ({
  sessionId,
  agent: 'claude',
  title: `task ${n}`,
  cwd,
  mtimeMs: Date.now(),
  path: `/logs/${n}.jsonl`,
});

describe('sessions view', () => {
  it('pages 45 sessions of three folders 20 at a time; a collapsed group hands its share to the next', async () => {
    const list = [
      ...Array.from({ length: 10 }, (_, i) => record(i, '/w/a')),
      ...Array.from({ length: 15 }, (_, i) => record(10 + i, '/w/b')),
      ...Array.from({ length: 20 }, (_, i) => record(25 + i, '/w/c')),
    ];
    page.answers.claude_sessions_local = () => list;
    await show();
    expect(all('.sess-item')).toHaveLength(20);
    expect(page.host.querySelector('.sess-more')?.textContent).toBe('▾ Show more (25)');
    click(all('.sess-ghead')[0]);
    expect(all('.sess-gname').map((e) => e.textContent)).toEqual(['a', 'b', 'c']);
    expect(all('.sess-item')).toHaveLength(20);
    expect(all('.sess-group')[2].querySelectorAll('.sess-item')).toHaveLength(5);
    click(page.host.querySelector('.sess-more'));
    expect(all('.sess-item')).toHaveLength(35);
    expect(page.host.querySelector('.sess-more')?.textContent).toBe('▾ Show more (5)');
    // Searching starts again from the first page.
    act(() => {
      const input = page.host.querySelector<HTMLInputElement>('.sess-search input')!;
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      set.call(input, 'task');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(all('.sess-item')).toHaveLength(20);
    expect(page.sent.filter((s) => s.cmd === 'claude_sessions_local')).toHaveLength(1);
  });

  it('a session whose id is too short is not resumed and says why', async () => {
    page.answers.claude_sessions_local = () => [record(1, '/w/a', 'abc')];
    await show();
    click(page.host.querySelector('.sess-item'));
    expect(useStore.getState().toastMsg).toBe('Resume blocked: session ID has an invalid format');
    expect(useStore.getState().tabs).toEqual([]);
  });

  it('a listing error shows in the list', async () => {
    page.answers.claude_sessions_local = () => {
      throw new Error('no home dir');
    };
    await show();
    expect(page.host.querySelector('.sess-err')?.textContent).toBe('no home dir');
  });
});

describe('agents view', () => {
  const agentTabs = () => [
    tab('t1', pane({ id: 'p1', sessionId: 's1', sawAgent: true, agentState: 'working', agentStateAt: Date.now() - 75 * 60_000 }), 'build'),
    tab('t2', pane({ id: 'p2', sessionId: 's2', agentState: 'waiting', agentLastLine: 'Proceed?', agentProc: 'codex' }), 'review'),
  ];

  it('lists waiting agents first with their question and quick keys, and counts states', async () => {
    await show(agentTabs());
    click(button('Agents'));
    expect(page.host.querySelector('.agv-alert')?.textContent).toBe('1');
    expect(all('.agv-chip').map((e) => e.textContent)).toEqual(['waiting 1', 'working 1']);
    expect(all('.agv-title').map((e) => e.textContent)).toEqual(['reviewcodex', 'build']);
    expect(page.host.querySelector('.agv-ask')?.textContent).toBe('Proceed?');
    expect(all('.agv-state').map((e) => e.textContent)).toEqual(['waiting ', 'working for 1h 15m']);
    click(all('.agv-quick button').find((b) => b.textContent === 'esc'));
    expect(typed()).toEqual(['\x1b']);
  });

  it('a prompt for a working agent is queued, not sent', async () => {
    await show(agentTabs());
    click(button('Agents'));
    const rows = all('.agv-row');
    const input = rows[1].querySelector<HTMLInputElement>('.agv-input')!;
    expect(input.placeholder).toBe('Prompt to send when done…');
    act(() => {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      set.call(input, '  run the tests  ');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    click(rows[1].querySelector('.agv-sendbtn'));
    const p1 = useStore.getState().tabs[0].layout;
    expect(p1.type === 'pane' && p1.pane.queuedPrompt).toBe('run the tests');
    expect(typed()).toEqual([]);
  });
});

describe('activity view', () => {
  it('shows entries newest first, a failure with its error, and clears', async () => {
    const coordLog = [
      { at: 1, op: 'read', fromName: 'lead', target: 'web', text: '', ok: true, error: '' },
      { at: 2, op: 'prompt', fromName: '', target: 'api', text: 'hi', ok: false, error: 'denied' },
    ];
    await show([], { coordLog });
    click(button('Activity'));
    expect(page.host.querySelector('.activity-head span')?.textContent).toBe('2 entries');
    expect(all('.act-op').map((e) => e.textContent)).toEqual(['prompt', 'read']);
    expect(all('.act-who').map((e) => e.textContent)).toEqual(['(pane has gone) → api', 'lead → web']);
    expect(page.host.querySelector('.act-failed .act-error')?.textContent).toBe('denied');
    click(button('Clear'));
    expect(page.host.querySelector('.sessions-empty')?.textContent).toContain('No coordination activity yet');
  });
});
