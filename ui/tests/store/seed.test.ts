// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Snippet } from '../../src/model';
import { leadSnippet } from '../../src/store';
import { makeStore } from './harness';

beforeEach(() => localStorage.clear());

const config = (settings: Record<string, unknown>, snippets: Snippet[] = []) => ({
  version: 2,
  settings: { theme: 'tokyo-night', pinnedServers: [], ...settings },
  folders: [],
  servers: [],
  snippets,
});

describe('the lead snippet seed', () => {
  it('adds the lead snippet once, marks the record and takes the reloaded configuration', async () => {
    let stored = config({}, [{ id: 'x', name: 'ls', body: 'ls' }]);
    const h = makeStore({
      load_config: () => stored,
      save_snippets: (a) => {
        stored = { ...stored, snippets: a.snippets as Snippet[] };
        return null;
      },
      save_settings: (a) => {
        stored = { ...stored, settings: a.settings as typeof stored.settings };
        return null;
      },
    });
    await h.store.getState().loadConfig();
    expect(h.calls.map((c) => c.cmd)).toEqual(['load_config', 'save_snippets', 'save_settings', 'load_config']);
    const lead = leadSnippet('ko');
    expect(h.store.getState().snippets.at(-1)).toEqual(lead);
    expect(lead).toMatchObject({ id: '', kind: 'agent', coordOnly: true, sendEnter: false });
    expect(h.store.getState().settings?.snippetSeed).toBe(1);
    await h.store.getState().loadConfig();
    expect(h.named('save_snippets')).toHaveLength(1);
  });

  it('an existing equal snippet only raises the seed mark', async () => {
    const h = makeStore({ load_config: () => config({ snippetSeed: 0 }, [leadSnippet('ko')]) });
    await h.store.getState().loadConfig();
    expect(h.calls.map((c) => c.cmd)).toEqual(['load_config', 'save_settings']);
    expect((h.named('save_settings')[0].args.settings as { snippetSeed: number }).snippetSeed).toBe(1);
  });

  it('a failed save is logged and the store keeps its values', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const h = makeStore({
      load_config: () => config({}),
      save_snippets: () => {
        throw 'disk full';
      },
    });
    await h.store.getState().loadConfig();
    expect(error).toHaveBeenCalledWith('seedSnippets', 'disk full');
    expect(h.store.getState().snippets).toEqual([]);
    expect(h.named('save_settings')).toHaveLength(0);
    error.mockRestore();
  });

  it('a failed reload still publishes the seeded record and list', async () => {
    let loads = 0;
    const h = makeStore({
      load_config: () => {
        loads += 1;
        if (loads > 1) throw 'gone';
        return config({});
      },
    });
    await h.store.getState().loadConfig();
    expect(h.store.getState().settings?.snippetSeed).toBe(1);
    expect(h.store.getState().snippets.map((s) => s.name)).toEqual([leadSnippet('ko').name]);
  });
});
