// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Server } from '../../src/model';
import { useStore } from '../../src/store';
import { WorktreeDialog } from '../../src/worktree';
import { pane, tab } from '../agents/harness';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
const openSshTab = vi.fn(() => 't2');
const openLocalTab = vi.fn(() => 't2');
const srv = { id: 'srv', kind: 'ssh', name: 'web', host: 'h', port: 22, user: 'me', auth: 'agent' } as Server;

beforeEach(() => {
  openSshTab.mockClear();
  openLocalTab.mockClear();
  act(() =>
    useStore.setState({
      locale: 'en',
      servers: [srv],
      tabs: [tab('t', pane({ serverId: 'srv', cwd: '/home/me/app' }))],
      activeTabId: 't',
      worktreeModal: true,
      openSshTab,
      openLocalTab,
    }),
  );
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  act(() => root.render(<WorktreeDialog />));
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

const inputs = () => [...host.querySelectorAll<HTMLInputElement>('.wt-field input')];
const command = () => host.querySelector<HTMLTextAreaElement>('.wt-cmd')!;
const go = () => host.querySelector<HTMLButtonElement>('.wt-go')!;

function type(el: HTMLInputElement | HTMLTextAreaElement, value: string) {
  const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  act(() => {
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('new agent worktree dialog', () => {
  it('starts from the active pane; an empty branch shows the placeholder and cannot be created', () => {
    expect(host.querySelector<HTMLSelectElement>('select')!.value).toBe('srv');
    expect(inputs()[0].value).toBe('/home/me/app');
    expect(command().value).toContain("worktree add -b '<branch>'");
    expect(go().disabled).toBe(true);
  });

  it('an edited command stays until another agent chip makes a fresh preview', () => {
    type(inputs()[1], 'feat/login');
    type(command(), 'my own command');
    expect(command().value).toBe('my own command');
    act(() => [...host.querySelectorAll<HTMLButtonElement>('.wt-chip')].find((b) => b.textContent === 'codex')!.click());
    expect(command().value).toBe(
      "mkdir -p '/home/me/app-worktrees' && git -C '/home/me/app' worktree add -b 'feat/login' " +
        "'/home/me/app-worktrees/feat-login' && cd '/home/me/app-worktrees/feat-login' && codex",
    );
  });

  it('creates an SSH tab for a saved SSH server, and a plain local tab for "Local shell", then closes', () => {
    type(inputs()[1], ' fix-1 ');
    act(() => go().click());
    expect(openSshTab).toHaveBeenCalledWith(srv, undefined, { startup: expect.stringContaining("-b ' fix-1 '"), title: 'fix-1' });
    expect(useStore.getState().worktreeModal).toBe(false);
    act(() => useStore.setState({ worktreeModal: true }));
    const select = host.querySelector<HTMLSelectElement>('select')!;
    act(() => {
      select.value = '';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    act(() => go().click());
    expect(openLocalTab).toHaveBeenCalledWith('fix-1', { startup: expect.stringContaining('&& claude') });
  });
});
