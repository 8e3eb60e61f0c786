// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setChannelForTests } from '../../src/bridge/transport';
import { useStore } from '../../src/store';
import { LAST_VERSION_KEY, noteVersionChange } from '../../src/updates/versionChange';

const running = (version: string | Error) =>
  setChannelForTests({
    send: async (cmd) => {
      if (cmd !== 'plugin:app|version') return null;
      if (version instanceof Error) throw version.message;
      return version;
    },
  });

beforeEach(() => {
  localStorage.clear();
  useStore.setState({ justUpdatedTo: null });
});
afterEach(() => setChannelForTests(null));

describe('the version seen at the last start', () => {
  it.each([
    { name: 'a first start ever shows nothing', stored: null, banner: null },
    { name: 'the same version shows nothing', stored: '2.19.1', banner: null },
    { name: 'an older stored version shows the running one', stored: '2.18.0', banner: '2.19.1' },
    { name: 'a newer stored version (a downgrade) shows it too', stored: '3.0.0', banner: '2.19.1' },
  ])('$name', async ({ stored, banner }) => {
    if (stored !== null) localStorage.setItem(LAST_VERSION_KEY, stored);
    running('2.19.1');
    await noteVersionChange();
    expect(useStore.getState().justUpdatedTo).toBe(banner);
    expect(localStorage.getItem(LAST_VERSION_KEY)).toBe('2.19.1');
  });

  it('does nothing at all when the version cannot be asked', async () => {
    localStorage.setItem(LAST_VERSION_KEY, '2.18.0');
    running(new Error('no window'));
    await noteVersionChange();
    expect(useStore.getState().justUpdatedTo).toBeNull();
    expect(localStorage.getItem(LAST_VERSION_KEY)).toBe('2.18.0');
  });
});
