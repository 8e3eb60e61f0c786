import { useCallback, useEffect, useRef, useState } from 'react';
import { translate } from '../i18n';
import { useStore } from '../store';
import { closeOutcome, settleWithin, trayQuitOutcome } from './closeRules';
import { appServices } from './services';
import { createTray } from './tray';
import {
  CLOSE_REQUESTED_EVENT,
  destroyWindow,
  focusWindow,
  hideWindow,
  onWindowEvent,
  setCloseHandler,
  showMainWindow,
} from '../window';

export const HID_TO_TRAY_TOAST_MS = 6000;

/** Saves the snapshots (for at most a few seconds), then ends the application. */
async function quit(): Promise<void> {
  await settleWithin(() => appServices().flushAllScrollback());
  await destroyWindow();
}

/**
 * What closing the main window means: quit, hide to the tray, or ask first; plus the tray icon
 * that exists while sessions run.
 */
export function useCloseHandling(badge: number) {
  const [confirmCount, setConfirmCount] = useState<number | null>(null);
  const toldAboutTray = useRef(false);

  const tray = useRef<ReturnType<typeof createTray> | null>(null);
  const requestClose = useCallback(async () => {
    const n = useStore.getState().connectedSessionIds().length;
    const trayShown = n > 0 && (await tray.current?.shown()) === true;
    const s = useStore.getState();
    switch (closeOutcome(n, s.settings, trayShown)) {
      case 'quit':
        void quit();
        return;
      case 'tray':
        void hideWindow();
        void settleWithin(() => appServices().flushAllScrollback());
        if (!toldAboutTray.current) {
          toldAboutTray.current = true;
          s.showToast(translate(s.locale, 'app.hidToTray'), HID_TO_TRAY_TOAST_MS, 'success');
        }
        return;
      case 'confirm':
        setConfirmCount(n);
        // Also the page's answer to the host, which otherwise closes a silent window itself.
        void focusWindow();
    }
  }, []);

  useEffect(() => {
    setCloseHandler(requestClose);
    const off = onWindowEvent(CLOSE_REQUESTED_EVENT, () => void requestClose());
    return () => {
      off();
      setCloseHandler(null);
    };
  }, [requestClose]);

  const connected = useStore((s) => s.connectedSessionIds().length);
  const locale = useStore((s) => s.locale);
  useEffect(() => {
    const t = createTray({
      open: () => void showMainWindow(),
      quit: () => {
        const s = useStore.getState();
        const n = s.connectedSessionIds().length;
        if (trayQuitOutcome(n, s.settings) === 'confirm') {
          void showMainWindow();
          setConfirmCount(n);
        } else {
          void quit();
        }
      },
    });
    tray.current = t;
    return () => {
      t.dispose();
      tray.current = null;
    };
  }, []);
  useEffect(() => {
    const t = tray.current;
    if (!t) return;
    if (connected === 0) {
      void t.remove();
      return;
    }
    void t.show({
      openText: translate(locale, 'app.trayOpen'),
      quitText: translate(locale, 'app.quit'),
      tooltip: badge > 0 ? translate(locale, 'app.trayWaiting', { n: badge }) : translate(locale, 'app.trayRunning', { n: connected }),
    });
  }, [connected, badge, locale]);

  return {
    requestClose,
    confirmCount,
    cancelQuit: () => setConfirmCount(null),
    confirmQuit: () => {
      setConfirmCount(null);
      void quit();
    },
  };
}
