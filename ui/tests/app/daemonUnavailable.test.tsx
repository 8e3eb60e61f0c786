// @vitest-environment jsdom
import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { describe, expect, it } from 'vitest';
import { useDaemonUnavailable } from '../../src/app/effects';
import { deliverForTests, setChannelForTests, type Json } from '../../src/bridge/transport';
import { useStore } from '../../src/store';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe('a daemon that cannot be started', () => {
  it('is shown as a warning naming the reason, in the chosen language', async () => {
    setChannelForTests({ send: async () => null as Json });
    function Probe() {
      useDaemonUnavailable();
      return null;
    }
    const root = createRoot(document.createElement('div'));
    await act(async () => root.render(createElement(Probe)));
    const reason = 'runtime folder /run/user/0/quorvane has mode 0755, not 0700';
    for (const [locale, start] of [['en', 'Shells are not being kept alive'], ['ko', '셸이']]) {
      useStore.setState({ locale, toastMsg: null });
      await act(async () => deliverForTests({ event: 'daemon-unavailable', payload: { reason } }));
      const s = useStore.getState();
      expect(s.toastMsg?.startsWith(start)).toBe(true);
      expect(s.toastMsg?.endsWith(reason)).toBe(true);
      expect(s.toastVariant).toBe('warn');
    }
    act(() => root.unmount());
    setChannelForTests(null);
  });
});
