// @vitest-environment jsdom
// A save the back end refused must be seen as refused: a warning with its text, and the user's
// edits neither reported as saved nor replaced by a reload of the old file.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeStore } from './harness';

const refuse = (text: string) => () => {
  throw new Error(text);
};
const config = () => ({
  version: 2,
  settings: { theme: 'tokyo-night', pinnedServers: [], snippetSeed: 1 },
  folders: [{ name: 'work' }],
  servers: [],
  snippets: [{ id: 'old', name: 'old', body: 'ls' }],
});

beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => undefined));
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('refused saves', () => {
  it('save_snippets: rejects with the error, keeps the store list and does not reload', async () => {
    const h = makeStore({ load_config: config, save_snippets: refuse('write servers.toml: No space left on device (os error 28)') });
    await h.store.getState().loadConfig();
    const loads = h.named('load_config').length;
    const edited = [{ id: '', name: 'new', body: 'pwd' }];
    await expect(h.store.getState().saveSnippets(edited)).rejects.toThrow('write servers.toml: No space left on device (os error 28)');
    expect(h.named('load_config')).toHaveLength(loads);
    expect(h.store.getState().snippets.map((s) => s.id)).toEqual(['old']);
  });

  it('save_snippets that succeeds publishes the list and reloads for the new ids', async () => {
    const h = makeStore({ load_config: config });
    await h.store.getState().loadConfig();
    await h.store.getState().saveSnippets([{ id: '', name: 'new', body: 'pwd' }]);
    expect(h.calls.slice(-2).map((c) => c.cmd)).toEqual(['save_snippets', 'load_config']);
  });

  it.each([
    {
      name: 'settings',
      run: async (h: ReturnType<typeof makeStore>) => {
        vi.useFakeTimers();
        await h.store.getState().updateSettings({ fontSize: 20 });
        await vi.advanceTimersByTimeAsync(400);
      },
      cmd: 'save_settings',
    },
    { name: 'projects', run: (h: ReturnType<typeof makeStore>) => h.store.getState().saveProjects([{ path: '/p', coord: true }]), cmd: 'save_projects' },
    { name: 'new group', run: (h: ReturnType<typeof makeStore>) => h.store.getState().createFolder('ops'), cmd: 'save_folders' },
    { name: 'group order', run: (h: ReturnType<typeof makeStore>) => h.store.getState().persistFolderOrder(), cmd: 'save_folders' },
    { name: 'server order', run: (h: ReturnType<typeof makeStore>) => h.store.getState().persistServerOrder(), cmd: 'save_server_order' },
  ])('$name: a warning shows the error text', async ({ run, cmd }) => {
    const h = makeStore({ load_config: config, [cmd]: refuse('write servers.toml: Permission denied (os error 13)') });
    await h.store.getState().loadConfig();
    await run(h);
    expect(h.named(cmd)).toHaveLength(1);
    expect(h.store.getState().toastMsg).toBe('write servers.toml: Permission denied (os error 13)');
    expect(h.store.getState().toastVariant).toBe('warn');
  });
});
