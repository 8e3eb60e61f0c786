import type { IDisposable } from '@xterm/xterm';
import { useStore } from '../store';
import type { PaneLive } from './paneLive';
import type { PaneWiring } from './paneWiring';

const BELL_FLASH_MS = 150;

/** The bell as the settings want it: a sound, a flash of the pane, both or neither. */
export function ringBell(live: PaneLive, host: HTMLElement, wiring: PaneWiring): IDisposable {
  let bellTimer: ReturnType<typeof setTimeout> | null = null;
  const listener = live.term.onBell(() => {
    const st = useStore.getState().settings;
    if (st?.bellSound) wiring.services.host.playNotifySound(st.notifySound || 'ding', st.notifySoundVolume ?? 60);
    if (st?.visualBell) {
      host.classList.add('bell-flash');
      if (bellTimer) clearTimeout(bellTimer);
      bellTimer = setTimeout(() => host.classList.remove('bell-flash'), BELL_FLASH_MS);
    }
  });
  return {
    dispose: () => {
      listener.dispose();
      if (bellTimer) clearTimeout(bellTimer);
    },
  };
}
