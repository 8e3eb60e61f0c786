// @vitest-environment jsdom
import { act, createElement } from 'react';
import { beforeEach, describe, expect, it } from 'vitest';
import { ConfigErrorNotice } from '../../src/app/ConfigErrorNotice';
import { runStartup } from '../../src/app/startup';
import { invoke, type Json } from '../../src/bridge/transport';
import { connectStore, useStore } from '../../src/store';
import { recordedPage } from '../recordedPage';

const TOML_ERROR = 'servers.toml: expected a value at line 3, column 7';
const page = recordedPage();

beforeEach(async () => {
  useStore.setState({ configError: null, locale: 'en' });
  page.answers.load_config = () => {
    throw TOML_ERROR;
  };
  connectStore((cmd, args) => invoke(cmd, args as Json), () => undefined);
  await act(async () => page.root.render(createElement(ConfigErrorNotice)));
});

describe('a configuration that cannot be read at start-up', () => {
  it('shows its error with the line and column until dismissed, with a button that opens the file', async () => {
    await act(async () => runStartup());
    expect(page.host.textContent).toContain(`servers.toml could not be read: ${TOML_ERROR}`);
    // Nothing is restored or written over a file the user has to fix: only the start-up reads went out.
    expect(page.sent.map((s) => s.cmd).sort()).toEqual(['load_config', 'local_special_dirs']);
    const [open, dismiss] = [...page.host.querySelectorAll('button')];
    await act(async () => open.click());
    expect(page.sent.at(-1)).toEqual({ cmd: 'open_config', args: { reveal: false } });
    await act(async () => dismiss.click());
    expect(page.host.textContent).toBe('');
  });
});
