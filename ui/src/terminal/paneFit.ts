import type { IDisposable } from '@xterm/xterm';
import { modalLayerOpen } from '../overlays';
import { watchFontLoads, type FontWatch } from './fonts';
import { drawRowsNow } from './framePacing';
import type { PaneLive } from './paneLive';

export interface PaneFit {
  /** Fits the view to its host; with `focus`, gives it the keyboard too. */
  fitNow(focus: boolean): void;
  /** A selection went: a fit put off for it runs now. */
  selectionChanged(): void;
  /** The pane comes back into sight: its lines are drawn anew. */
  showAgain(): void;
  /** Fits whenever the host's size or the view's fonts change; until disposed. */
  watch(): FontWatch & IDisposable;
}

/** Keeps the view fitted to its host, and draws it anew when it comes back into sight. */
export function paneFit(live: PaneLive, host: HTMLElement): PaneFit {
  const { term, fit, pack } = live;
  const fitNow = (focus: boolean) => {
    if (host.clientHeight === 0) return;
    // A menu or dialog opened in the same step (a tab's context menu) keeps the keyboard; the
    // view gets it when that closes.
    if (focus && !modalLayerOpen()) term.focus();
    if (term.hasSelection()) {
      live.deferredFit = true;
      return;
    }
    try {
      fit.fit();
    } catch {
      // a view that is not laid out yet fits on the next change
    }
  };
  const redraw = () => {
    fitNow(false);
    term.refresh(0, term.rows - 1);
    // The web view puts a canvas that was hidden back on screen only a frame or two later, and
    // what was drawn before then never shows: a pane with no new output would keep the picture
    // it had when its tab was left. So its rows are drawn once more after those frames.
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        if (live.mounted) term.refresh(0, term.rows - 1);
      }),
    );
  };
  const showAgain = () => {
    drawRowsNow(term);
    // Lines rebuilt from a packed buffer are laid out at the size they were packed at.
    if (pack.show()) pack.whenWhole(redraw);
    else redraw();
  };
  const watch = () => {
    const fontWatch = watchFontLoads(term, () => fitNow(false));
    fontWatch.request();
    // A pane that was hidden (its tab in the background) may come back with its canvas blank:
    // once it has a size again it fits and draws every row anew.
    let shown = host.clientHeight > 0;
    const observer = new ResizeObserver(() => {
      const visible = host.clientHeight > 0;
      const reappeared = visible && !shown;
      shown = visible;
      if (reappeared) showAgain();
      else fitNow(false);
    });
    observer.observe(host);
    fitNow(false);
    return {
      request: () => fontWatch.request(),
      dispose: () => {
        observer.disconnect();
        fontWatch.dispose();
      },
    };
  };
  return {
    fitNow,
    selectionChanged: () => {
      if (!term.hasSelection() && live.deferredFit) {
        live.deferredFit = false;
        fitNow(false);
      }
    },
    showAgain,
    watch,
  };
}
