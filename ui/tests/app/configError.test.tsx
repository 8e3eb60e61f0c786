// @vitest-environment jsdom
import { act, createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { ConfigErrorNotice } from '../../src/app/ConfigErrorNotice';
import { runStartup } from '../../src/app/startup';
import { invoke, setChannelForTests, type Json } from '../../src/bridge/transport';
import { connectStore, useStore } from '../../src/store';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const TOML_ERROR = 'servers.toml: expected a value at line 3, column 7';
const sent: { cmd: string; args: Json }[] = [];
let root: Root;
let host: HTMLDivElement;

beforeEach(async () => {
  sent.length = 0;
  useStore.setState({ configError: null, locale: 'en' });
  setChannelForTests({
    send: async (cmd, args) => {
      sent.push({ cmd, args });
      if (cmd === 'load_config') throw TOML_ERROR;
      return null;
    },
  });
  connectStore((cmd, args) => invoke(cmd, args as Json), () => undefined);
  host = document.createElement('div');
  root = createRoot(host);
  await act(async () => root.render(createElement(ConfigErrorNotice)));
});

afterEach(() => {
  act(() => root.unmount());
  setChannelForTests(null);
});

describe('a configuration that cannot be read at start-up', () => {
  it('shows its error with the line and column until dismissed, with a button that opens the file', async () => {
    await act(async () => runStartup());
    expect(host.textContent).toContain(`servers.toml could not be read: ${TOML_ERROR}`);
    // Nothing is restored or written over a file the user has to fix: only the start-up reads went out.
    expect(sent.map((s) => s.cmd).sort()).toEqual(['load_config', 'local_special_dirs']);
    const [open, dismiss] = [...host.querySelectorAll('button')];
    await act(async () => open.click());
    expect(sent.at(-1)).toEqual({ cmd: 'open_config', args: { reveal: false } });
    await act(async () => dismiss.click());
    expect(host.textContent).toBe('');
  });
});
