import type { IDisposable } from '@xterm/xterm';
import type { PaneLive } from './paneLive';
import type { PaneWiring } from './paneWiring';

const SIZE_RECORD_DELAY_MS = 150;

/**
 * Tells the session each new size of the view at once, and the pane record once the size has
 * held still a moment.
 */
export function reportResizes(live: PaneLive, wiring: PaneWiring): IDisposable {
  let sizeTimer: ReturnType<typeof setTimeout> | null = null;
  const listener = live.term.onResize(({ cols, rows }) => {
    if (live.sessionId) void wiring.services.invoke('ssh_resize', { sessionId: live.sessionId, cols, rows }).catch(() => undefined);
    if (sizeTimer) clearTimeout(sizeTimer);
    sizeTimer = setTimeout(() => wiring.actions.setPane({ cols, rows }), SIZE_RECORD_DELAY_MS);
  });
  return {
    dispose: () => {
      listener.dispose();
      if (sizeTimer) clearTimeout(sizeTimer);
    },
  };
}
