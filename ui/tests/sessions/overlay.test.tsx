// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Pane, Server } from '../../src/model';
import { SessionOverlay } from '../../src/sessions/SessionOverlay';
import { registerPaneSession } from '../../src/sessions/registry';
import { useSessionUi } from '../../src/sessions/sessionUi';
import type { PaneSession } from '../../src/sessions/paneSession';
import { useStore } from '../../src/store';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const server: Server = { id: 'b', kind: 'ssh', name: 'b', host: 'bastion', port: 2222, user: 'ops', auth: 'password' };
const pane = (over: Partial<Pane> = {}): Pane => ({ id: 'p1', kind: 'ssh', title: 'x', status: 'closed', ...over });

let host: HTMLDivElement;
let root: Root;
const session = {
  paneId: 'p1',
  submitPassword: vi.fn(async () => undefined),
  closePasswordCard: vi.fn(() => useSessionUi.getState().patch('p1', { passwordCard: null })),
  reconnect: vi.fn(async () => undefined),
  cancelLoop: vi.fn(),
};
let unregister: () => void;

beforeEach(() => {
  useStore.setState({ locale: 'en' });
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  unregister = registerPaneSession(session as unknown as PaneSession);
  Object.values(session).forEach((f) => typeof f === 'function' && 'mockClear' in f && f.mockClear());
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  unregister();
  useSessionUi.getState().forget('p1');
});

const render = (p: Pane, tabActive = true) => act(() => root.render(<SessionOverlay tabId="t" pane={p} tabActive={tabActive} />));
const typeInto = (input: HTMLInputElement, value: string) => {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
};
const key = (el: Element, k: string) => act(() => void el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true })));

describe('session overlay', () => {
  it('the jump-host password card: target, note, Enter submits, a fresh card starts empty', () => {
    act(() => useSessionUi.getState().patch('p1', { passwordCard: { server, jump: true, retry: true } }));
    render(pane());
    expect(host.querySelector('.pw-card .reconnect-title')?.textContent).toBe('Authentication failed — re-enter the password');
    expect(host.querySelector('.pw-target')?.textContent).toBe('Jump host (bastion)ops@bastion:2222');
    expect(host.querySelector('.pw-save')).toBeNull();
    expect(host.querySelector('.reconnect-card:not(.pw-card)')).toBeNull();
    const connect = [...host.querySelectorAll('button')].find((b) => b.textContent === 'Connect')!;
    expect(connect.disabled).toBe(true);
    const input = host.querySelector<HTMLInputElement>('input[type=password]')!;
    key(input, 'Enter');
    expect(session.submitPassword).not.toHaveBeenCalled();
    typeInto(input, 'secret');
    key(input, 'Enter');
    expect(session.submitPassword).toHaveBeenCalledWith({ server, jump: true, retry: true }, 'secret', false);

    act(() => useSessionUi.getState().patch('p1', { passwordCard: { server, jump: false, retry: false } }));
    expect(host.querySelector<HTMLInputElement>('input[type=password]')!.value).toBe('');
    expect(host.querySelector('.pw-save')).not.toBeNull();
    key(host.querySelector('input[type=password]')!, 'Escape');
    expect(session.closePasswordCard).toHaveBeenCalled();
    expect(host.querySelector('.pw-card')).toBeNull();
  });

  it.each([
    { status: 'error' as const, tabActive: true, title: 'Connection error' },
    { status: 'closed' as const, tabActive: true, title: 'Session ended' },
    { status: 'closed' as const, tabActive: false, title: null },
    { status: 'connected' as const, tabActive: true, title: null },
  ])('ended card for $status (tab visible: $tabActive)', ({ status, tabActive, title }) => {
    render(pane({ status, error: status === 'error' ? 'boom' : undefined }), tabActive);
    expect(host.querySelector('.reconnect-card .reconnect-title')?.textContent ?? null).toBe(title);
    if (title === null) return;
    const button = [...host.querySelectorAll('button')].find((b) => b.textContent === '⟳ Reconnect')!;
    act(() => button.click());
    expect(session.reconnect).toHaveBeenCalled();
  });

  it('the retry pill shows the attempt and cancels', () => {
    act(() => useSessionUi.getState().patch('p1', { retryAttempt: 3 }));
    render(pane({ status: 'connecting' }));
    expect(host.querySelector('.retry-pill')?.textContent).toContain('Reconnect attempt 3 — resumes when the server is back');
    act(() => [...host.querySelectorAll('.retry-pill button')][0].dispatchEvent(new MouseEvent('click', { bubbles: true })));
    expect(session.cancelLoop).toHaveBeenCalled();
  });
});
