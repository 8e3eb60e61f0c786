// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setChannelForTests, type Json } from '../../src/bridge/transport';
import type { Pane } from '../../src/model';
import { useStore } from '../../src/store';
import { WorktreeCleanupDialog } from '../../src/worktree';
import { pane, tab } from '../agents/harness';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
let probe: () => Json;
const asked: Json[] = [];
const openLocalTab = vi.fn(() => 't2');
const clean = { isWorktree: true, repo: '/r', branch: 'feat', modified: 0, untracked: 0, merged: true, status: [], diff: [], truncated: false };

beforeEach(() => {
  asked.length = 0;
  openLocalTab.mockClear();
  setChannelForTests({
    send: async (cmd, args) => {
      if (cmd === 'worktree_probe') asked.push(args);
      return probe();
    },
  });
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  setChannelForTests(null);
});

async function show(p: Partial<Pane>) {
  act(() =>
    useStore.setState({
      locale: 'en',
      servers: [],
      tabs: [tab('t', pane({ kind: 'local', cwd: '/r-worktrees/feat', ...p }))],
      worktreeCleanup: { tabId: 't', paneId: 'p1' },
      openLocalTab,
    }),
  );
  await act(async () => root.render(<WorktreeCleanupDialog target={{ tabId: 't', paneId: 'p1' }} />));
}
const enabled = () => [...host.querySelectorAll<HTMLButtonElement>('button')].filter((b) => !b.disabled).map((b) => b.textContent);

describe('worktree cleanup dialog', () => {
  it.each([
    ['clean', {}, {}, ['Cancel', 'Discard…', 'Discard + delete branch…', 'Remove worktree only', 'Merge, then clean up']],
    ['dirty', { modified: 2, untracked: 1, status: [' M a.ts', '?? new.txt'] }, {}, ['Cancel', 'Discard…', 'Discard + delete branch…']],
    ['busy', {}, { sawAgent: true, agentState: 'working' }, ['Cancel']],
    ['not a worktree', { isWorktree: false }, {}, ['Cancel']],
  ] as const)('a %s worktree enables only its buttons', async (_n, over, paneOver, buttons) => {
    probe = () => ({ ...clean, ...over }) as Json;
    await show(paneOver as Partial<Pane>);
    expect(asked).toEqual([{ path: '/r-worktrees/feat', serverId: null }]);
    expect(enabled()).toEqual(buttons);
  });

  it('lists uncommitted files with untracked ones marked, and discards after a confirmation', async () => {
    probe = () => ({ ...clean, modified: 1, untracked: 1, status: [' M a.ts', '?? new.txt'] });
    await show({});
    expect([...host.querySelectorAll('.wtc-mark')].map((e) => e.textContent)).toEqual(['M', '??']);
    expect(host.querySelector('.wtc-untracked .wtc-path')?.textContent).toBe('new.txt');
    act(() => [...host.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === 'Discard…')!.click());
    const sure = [...host.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.startsWith('Discard for real'))!;
    expect(sure.textContent).toBe('Discard for real — 1 modified · 1 untracked deleted with no way back');
    act(() => sure.click());
    expect(openLocalTab).toHaveBeenCalledWith('cleanup: feat', { startup: "git -C '/r' worktree remove '/r-worktrees/feat' --force", cwd: '/r' });
    expect(useStore.getState().worktreeCleanup).toBeNull();
  });

  it('a probe failure shows its text and leaves every removal disabled', async () => {
    probe = () => {
      throw 'git: not found';
    };
    await show({});
    expect(host.textContent).toContain('git: not found');
    expect(enabled()).toEqual(['Cancel']);
  });
});
