import type { SessionBinding, SessionBus } from './deps';
import type { PaneFit } from './paneFit';
import type { PaneLive } from './paneLive';
import type { PaneWiring } from './paneWiring';

/** What the pane hands the session layer to bind its view to a session and run that session's life. */
export function sessionBinding(live: PaneLive, fitter: Pick<PaneFit, 'fitNow'>, wiring: PaneWiring): SessionBinding {
  const { term, pack, serialize } = live;
  const { bus } = wiring.services;
  return {
    tabId: wiring.tabId,
    paneId: wiring.pane().id,
    pane: wiring.pane,
    fit: () => {
      fitter.fitNow(false);
      return { cols: term.cols, rows: term.rows };
    },
    bind: (sessionId, position, onClose, onNotice) => {
      if (live.sessionId && live.sessionId !== sessionId) bus.releaseSession(live.sessionId);
      live.sessionId = sessionId;
      live.position = position;
      bus.setSessionWriter(sessionId, (bytes) => live.hold.push(bytes));
      bus.setSessionCloseHandler(sessionId, onClose);
      bus.setSessionNoticeHandler(sessionId, onNotice);
    },
    unbind: () => {
      const session = live.sessionId;
      if (session) bus.releaseSession(session);
      live.sessionId = undefined;
      return session;
    },
    currentSession: () => live.sessionId,
    position: () => live.position,
    continueAt: (position) => {
      const session = live.sessionId;
      // Output held before the gap is drawn first; the write queue keeps the order.
      live.hold.release();
      pack.write('', () => {
        if (live.sessionId === session) live.position = position;
      });
    },
    takeDirty: () => {
      const dirty = live.dirty;
      live.dirty = false;
      return dirty;
    },
    serialize: (scrollback) => pack.text(() => serialize.serialize({ scrollback })),
    writeRestored: (text) =>
      new Promise<void>((resolve, reject) => {
        live.restoring = true;
        try {
          pack.write(text, () => {
            live.restoring = false;
            resolve();
          });
        } catch (e) {
          live.restoring = false;
          reject(e);
        }
      }),
    writeLine: (text) => pack.write(`\r\n${text}\x1b[0m\r\n`),
    focus: () => term.focus(),
    isMounted: () => live.mounted,
  };
}

/** The pane record names a session of its own: the view takes that session's output from the start. */
export function followPaneSession(live: PaneLive, sessionId: string, bus: SessionBus): void {
  if (live.sessionId === sessionId) return;
  if (live.sessionId) bus.releaseSession(live.sessionId);
  live.sessionId = sessionId;
  live.position = 0;
  bus.setSessionWriter(sessionId, (bytes) => live.hold.push(bytes));
}

/**
 * The view goes: its session is released, and closed unless it is a daemon-held one and the
 * page is only being hidden, which that session outlives.
 */
export function releaseOnUnmount(live: PaneLive, wiring: PaneWiring): void {
  const session = live.sessionId;
  if (!session) return;
  wiring.services.bus.releaseSession(session);
  const keep = document.visibilityState === 'hidden' && wiring.pane().daemonSessionId === session;
  if (!keep) void wiring.services.invoke('ssh_disconnect', { sessionId: session }).catch(() => undefined);
}
