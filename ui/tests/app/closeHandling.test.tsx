// @vitest-environment jsdom
import { act, createElement } from 'react';
import { beforeEach, describe, expect, it } from 'vitest';
import { configureApp } from '../../src/app/services';
import { useCloseHandling } from '../../src/app/useClose';
import { deliverForTests, type Json } from '../../src/bridge/transport';
import type { Settings } from '../../src/model';
import { useStore } from '../../src/store';
import { leaf } from '../layout/fixtures';
import { recordedPage } from '../recordedPage';

const page = recordedPage();
let trayShown = true;
let handle: ReturnType<typeof useCloseHandling>;

function Probe() {
  handle = useCloseHandling(0);
  return null;
}

beforeEach(async () => {
  trayShown = true;
  page.answers['plugin:tray|get_by_id'] = () => ({ id: 'main', shown: trayShown }) as Json;
  // The snapshot flush goes into the record as "flush", so its order against the window's commands shows.
  configureApp({ flushAllScrollback: async () => void page.sent.push({ cmd: 'flush', args: null }) });
  await act(async () => page.root.render(createElement(Probe)));
});

// The command names in the order sent, the flush among them.
const sent = () => page.sent.map((s) => s.cmd);

const withSessions = (connected: number, settings: Partial<Settings>) =>
  useStore.setState({
    settings: settings as Settings,
    locale: 'en',
    toastMsg: null,
    tabs: Array.from({ length: connected }, (_, i) => ({
      id: `t${i}`,
      title: `t${i}`,
      layout: leaf(`p${i}`, { sessionId: `s${i}`, status: 'connected' }),
      activePaneId: `p${i}`,
    })),
  });

const requestClose = async () => {
  await act(async () => deliverForTests({ event: 'window-close-requested', payload: null }));
  await act(async () => new Promise((r) => setTimeout(r, 0)));
};

describe('a close request of the main window', () => {
  it('with no session running saves the snapshots, then destroys the window', async () => {
    withSessions(0, {});
    await requestClose();
    await act(async () => new Promise((r) => setTimeout(r, 0)));
    expect(sent().filter((c) => c === 'flush' || c === 'plugin:window|destroy')).toEqual(['flush', 'plugin:window|destroy']);
  });

  it('with sessions running hides to the tray and says so only the first time', async () => {
    await act(async () => withSessions(2, {}));
    await requestClose();
    expect(sent()).toContain('plugin:window|hide');
    expect(sent()).not.toContain('plugin:window|destroy');
    expect(useStore.getState().toastMsg).toBe('Still running in the tray — your agents keep going.');
    expect(useStore.getState().toastVariant).toBe('success');
    useStore.setState({ toastMsg: null });
    await requestClose();
    expect(sent().filter((c) => c === 'plugin:window|hide')).toHaveLength(2);
    expect(useStore.getState().toastMsg).toBeNull();
  });

  it('without the tray asks first, naming the sessions; Cancel keeps everything running', async () => {
    withSessions(3, { closeToTray: false } as Partial<Settings>);
    await requestClose();
    expect(handle.confirmCount).toBe(3);
    await act(async () => handle.cancelQuit());
    expect(handle.confirmCount).toBeNull();
    expect(sent()).not.toContain('plugin:window|destroy');
    await requestClose();
    await act(async () => handle.confirmQuit());
    await act(async () => new Promise((r) => setTimeout(r, 0)));
    expect(sent().slice(-2)).toEqual(['flush', 'plugin:window|destroy']);
  });

  it('with sessions running but no tray shown on the desktop, asks as quitting does instead of hiding', async () => {
    trayShown = false;
    await act(async () => withSessions(2, {}));
    await requestClose();
    expect(sent()).not.toContain('plugin:window|hide');
    expect(handle.confirmCount).toBe(2);
  });
});
