import type { Settings } from '../model';

export type CloseOutcome = 'quit' | 'tray' | 'confirm';

/**
 * What a close request of the main window means with `connected` sessions running. Hiding needs a
 * tray the desktop shows (`trayShown`): a window hidden with no icon to bring it back would be
 * lost, so without one the close takes the quit path.
 */
export function closeOutcome(connected: number, settings: Settings | null, trayShown: boolean): CloseOutcome {
  if (connected === 0) return 'quit';
  if (settings?.closeToTray !== false && trayShown) return 'tray';
  return trayQuitOutcome(connected, settings);
}

/** What the tray's Quit item does. */
export function trayQuitOutcome(connected: number, settings: Settings | null): 'confirm' | 'quit' {
  return connected > 0 && settings?.confirmQuit !== false ? 'confirm' : 'quit';
}

export const FLUSH_CAP_MS = 3000;

/** Settles when `work` settles or after `capMs`, whichever is first; never rejects. */
export function settleWithin(work: () => Promise<unknown>, capMs: number = FLUSH_CAP_MS): Promise<void> {
  return new Promise<void>((done) => {
    const timer = setTimeout(done, capMs);
    let started: Promise<unknown>;
    try {
      started = work();
    } catch {
      started = Promise.resolve();
    }
    started.then(
      () => {
        clearTimeout(timer);
        done();
      },
      () => {
        clearTimeout(timer);
        done();
      },
    );
  });
}
