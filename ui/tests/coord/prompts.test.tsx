// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CoordPrompts } from '../../src/coord';
import { useApprovals } from '../../src/coord/approvals';
import { backend } from '../../src/bridge';
import { useStore } from '../../src/store';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
const approved = vi.spyOn(backend, 'coordApproved').mockResolvedValue(null as never);

beforeEach(() => {
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  approved.mockClear();
  useStore.setState({ locale: 'en', tabs: [], servers: [], projects: [] });
  useApprovals.setState({ queue: [] });
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

const ask = (over: Record<string, string>) =>
  act(() => useApprovals.getState().push({ reqId: 'ap1', op: 'prompt', name: 'w1', cwd: '', text: '', agent: '', sessionId: '', ...over }));
const press = (key: string) => act(() => document.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true })));
const button = (label: string) => [...host.querySelectorAll('button')].find((b) => b.textContent === label)!;

describe('coordination prompts', () => {
  it('asks one at a time; Escape denies and the next one shows', () => {
    act(() => root.render(<CoordPrompts />));
    ask({ reqId: 'ap1', text: 'go⏎now' });
    ask({ reqId: 'ap2', op: 'spawn', cwd: '/work' });
    expect(host.querySelector('.confirm-msg')?.textContent).toBe('A coordination request wants to type into another pane.');
    expect(host.querySelector('.coord-ask-text')?.textContent).toBe('go⏎now');
    press('Escape');
    expect(approved).toHaveBeenLastCalledWith('ap1', 'deny');
    expect(host.querySelector('.confirm-msg')?.textContent).toBe('A coordination request wants to start a new agent.');
    expect(host.querySelector('.coord-ask-rows')?.textContent).toContain('claude');
    act(() => button('Always allow').click());
    expect(approved).toHaveBeenLastCalledWith('ap2', 'always');
    expect(host.querySelector('.confirm-card')).toBeNull();
  });

  it('a folder join saved as a project turns its coordination on before answering', async () => {
    const saveProjects = vi.fn().mockResolvedValue(undefined);
    useStore.setState({ projects: [{ path: '/work/app', coord: false }], saveProjects });
    act(() => root.render(<CoordPrompts />));
    ask({ reqId: 'jn1', op: 'join', name: 'w1', cwd: '/work/app', sessionId: 's9' });
    await act(async () => button('Always allow this folder').click());
    expect(saveProjects).toHaveBeenCalledWith([{ path: '/work/app', coord: true }]);
    expect(approved).toHaveBeenCalledWith('jn1', 'project');
  });

  it('Escape on a join prompt refuses it', () => {
    act(() => root.render(<CoordPrompts />));
    ask({ reqId: 'jn2', op: 'join', cwd: '/x' });
    press('Escape');
    expect(approved).toHaveBeenCalledWith('jn2', 'deny');
  });
});
