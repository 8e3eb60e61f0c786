import type { IDisposable } from '@xterm/xterm';
import type { PaneLive } from './paneLive';
import type { PaneWiring } from './paneWiring';

const SCROLL_HINT_MS = 900;

/**
 * On the alternate screen the wheel goes to the program, not the scrollback: a hint says so
 * while the user turns it.
 */
export function showScrollHints(live: PaneLive, host: HTMLElement, wiring: PaneWiring): IDisposable {
  let hintTimer: ReturnType<typeof setTimeout> | null = null;
  const onWheel = () => {
    if (live.term.buffer.active.type !== 'alternate') return;
    wiring.showScrollHint(true);
    if (hintTimer) clearTimeout(hintTimer);
    hintTimer = setTimeout(() => wiring.showScrollHint(false), SCROLL_HINT_MS);
  };
  // Capture phase: on the alternate screen the view turns the wheel into arrow keys and stops
  // the event before it could bubble up to the host.
  host.addEventListener('wheel', onWheel, { capture: true, passive: true });
  return {
    dispose: () => {
      if (hintTimer) clearTimeout(hintTimer);
      host.removeEventListener('wheel', onWheel, true);
    },
  };
}
