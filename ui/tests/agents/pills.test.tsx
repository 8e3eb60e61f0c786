// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AgentOverlay, PanePills, type PaneActions } from '../../src/agents';
import type { Pane, Settings } from '../../src/model';
import { useStore } from '../../src/store';
import { DEFAULT_SETTINGS, pane, tab } from './harness';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
const actions = { reply: vi.fn(), runOffer: vi.fn(), reconnect: vi.fn() } satisfies PaneActions;

beforeEach(() => {
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  Object.values(actions).forEach((f) => f.mockClear());
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

function show(p: Pane, settings: Partial<Settings> = {}) {
  useStore.setState({ locale: 'en', settings: { ...DEFAULT_SETTINGS, ...settings }, tabs: [tab('t', p)], activeTabId: 't' });
  act(() => root.render(<PanePills tabId="t" pane={p} actions={actions} />));
}
const buttons = (sel: string) => [...host.querySelectorAll<HTMLButtonElement>(`${sel} button`)];

describe('pane pills', () => {
  it.each([
    ['waiting with quick replies on', { agentState: 'waiting' }, { quickApprove: true }, true],
    ['quick replies off', { agentState: 'waiting' }, { quickApprove: false }, false],
    ['not connected', { agentState: 'waiting', status: 'closed' }, { quickApprove: true }, false],
    ['working', { agentState: 'working' }, { quickApprove: true }, false],
  ] as const)('the quick-reply bar: %s', (_name, over, settings, shown) => {
    show(pane(over as Partial<Pane>), settings);
    expect(host.querySelector('.approve-bar') !== null).toBe(shown);
  });

  it('quick replies send digits, a carriage return and escape', () => {
    show(pane({ agentState: 'waiting' }), { quickApprove: true });
    expect(host.querySelector('.approve-label')?.textContent).toBe('Quick reply');
    buttons('.approve-bar').forEach((b) => act(() => b.click()));
    expect(actions.reply.mock.calls.map((c) => c[2])).toEqual(['1', '2', '3', '\r', '\x1b']);
  });

  it('the stall pill sends Enter or reconnects', () => {
    show(pane({ agentState: 'stalled' }));
    const [enter, reconnect] = buttons('.stall-pill');
    expect([enter.textContent, reconnect.textContent]).toEqual(['Send Enter', 'Reconnect']);
    act(() => enter.click());
    act(() => reconnect.click());
    expect(actions.reply).toHaveBeenCalledWith('t', 'p1', '\r');
    expect(actions.reconnect).toHaveBeenCalledWith('t', 'p1');
  });

  it('the resume pill shows the command it types, runs it, and its × drops the offer', () => {
    show(pane({ resumeOffer: { sessionId: 'abc-123', cwd: '/home/me/proj', at: 1 }, startupOffer: { cwd: '', cmd: 'make' } }));
    const go = host.querySelector<HTMLButtonElement>('.resume-go')!;
    expect(go.title).toBe("cd '/home/me/proj' && claude --resume abc-123");
    expect(host.querySelector('.resume-proj')?.textContent).toBe('proj');
    act(() => go.click());
    expect(actions.runOffer).toHaveBeenCalledWith('t', 'p1', 'resume');
    act(() => host.querySelector<HTMLButtonElement>('.resume-x')!.click());
    const p = useStore.getState().tabs[0].layout;
    expect(p.type === 'pane' && p.pane.resumeOffer).toBeUndefined();
    expect(p.type === 'pane' && p.pane.startupOffer).toEqual({ cwd: '', cmd: 'make' });
  });

  it('a start-up offer shows its command as the re-run pill', () => {
    show(pane({ kind: 'local', startupOffer: { cwd: '/srv', cmd: 'npm run dev' } }));
    expect(host.querySelector<HTMLButtonElement>('.resume-go')!.title).toBe("cd '/srv' && npm run dev");
    expect(host.querySelector('.resume-proj')?.textContent).toBe('npm run dev');
  });
});

describe('the overlay', () => {
  it('draws a pane\'s pills inside its box once the box exists', async () => {
    useStore.setState({ settings: { ...DEFAULT_SETTINGS }, tabs: [tab('t', pane({ agentState: 'stalled' }))], resumeCard: false, orphanSessions: [] });
    act(() => root.render(<AgentOverlay actions={actions} />));
    expect(document.querySelector('.stall-pill')).toBeNull();
    const box = document.createElement('div');
    box.className = 'pane-box';
    box.dataset.paneId = 'p1';
    document.body.append(box);
    await vi.waitFor(() => expect(box.querySelector('.stall-pill')).not.toBeNull());
    box.remove();
  });
});
