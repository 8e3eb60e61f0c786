import { describe, expect, it } from 'vitest';
import type { Server } from '../../src/model';
import { buildEntries } from '../../src/palette/entries';
import { makeStore } from '../store/harness';

const server: Server = { id: 'web', kind: 'ssh', name: 'web', folder: null, host: 'web.example', port: 22, user: 'me', auth: 'key' };

// The entries from the coordination status on, where the bridge entries belong.
const idsAfterStatus = (ids: string[]) => ids.slice(ids.indexOf('coord-status'), ids.indexOf('remove-hooks') + 1);

describe('palette bridge entries', () => {
  it.each([
    { name: 'no pane', open: () => undefined, want: ['coord-status', 'install-hooks', 'remove-hooks'] },
    {
      name: 'an SSH pane',
      open: (h: ReturnType<typeof makeStore>) => void h.store.getState().openSshTab(server),
      want: ['coord-status', 'install-bridge', 'remove-bridge', 'install-hooks', 'remove-hooks'],
    },
    {
      name: 'a local pane',
      open: (h: ReturnType<typeof makeStore>) => void h.store.getState().openLocalTab('bash'),
      want: ['coord-status', 'install-hooks', 'remove-hooks'],
    },
  ])('$name', ({ open, want }) => {
    const h = makeStore();
    open(h);
    expect(idsAfterStatus(buildEntries(h.store.getState()).map((e) => e.id))).toEqual(want);
  });
});
