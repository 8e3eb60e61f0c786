import { useEffect, useLayoutEffect, useRef } from 'react';
import { backend, listen } from '../bridge';
import { translate } from '../i18n';
import { paneList } from '../layout';
import { useStore } from '../store';
import { badgeCount, windowTitle } from './badge';
import { windowOp } from '../window';

export const PANE_AGENTS_POLL_MS = 3000;

/** The native title bar is off while the page draws its own. */
export function useTitlebar(): boolean {
  const custom = useStore((s) => s.settings?.customTitlebar !== false);
  useEffect(() => {
    void windowOp('set_decorations', { value: !custom });
  }, [custom]);
  return custom;
}

export function useTaskbarBadge(): number {
  const count = useStore((s) => badgeCount(s.tabs, s.settings));
  useEffect(() => {
    backend.setTaskbarBadge(count).catch(() => undefined);
  }, [count]);
  return count;
}

/** A later launch with a start folder opens a local tab there. */
export function useOpenCwd(): void {
  useEffect(
    () =>
      listen('open-cwd', (cwd) => {
        if (typeof cwd === 'string' && cwd) useStore.getState().openLocalTabInFolder(cwd);
      }),
    [],
  );
}

export const DAEMON_UNAVAILABLE_TOAST_MS = 10000;

/** The back end says once, with why, when local shells cannot be kept alive in the daemon. */
export function useDaemonUnavailable(): void {
  useEffect(
    () =>
      listen('daemon-unavailable', (payload) => {
        const reason = payload && typeof payload === 'object' && !Array.isArray(payload) ? payload.reason : undefined;
        const s = useStore.getState();
        const text = translate(s.locale, 'app.daemonUnavailable', { reason: typeof reason === 'string' ? reason : '' });
        s.showToast(text, DAEMON_UNAVAILABLE_TOAST_MS, 'warn');
      }),
    [],
  );
}

/**
 * The document's language follows the chosen one, so that Chinese and Japanese text takes its own
 * forms of the characters the CJK languages share. Set before the screen shows the change.
 */
export function useDocumentLanguage(): void {
  const locale = useStore((s) => s.locale);
  useLayoutEffect(() => {
    document.documentElement.lang = locale;
  }, [locale]);
}

export function useWindowTitle(): void {
  const title = useStore((s) => windowTitle(s.tabs.find((t) => t.id === s.activeTabId)));
  const last = useRef<string | null>(null);
  useEffect(() => {
    if (title === last.current) return;
    last.current = title;
    void windowOp('set_title', { value: title });
  }, [title]);
}

/**
 * Tells each connected local pane which agent program, if any, runs under its shell. A program
 * starts and ends with output (the typed command's echo, the agent's screen, the shell's prompt
 * after it), so a pane is asked about once it is new and then only after it printed something:
 * a quiet window makes no round trips.
 */
export function usePaneAgents(): void {
  useEffect(() => {
    const printed = new Set<string>();
    const asked = new Set<string>();
    const offData = listen('ssh-data', (payload) => {
      const sessionId = (payload as { sessionId?: unknown } | null)?.sessionId;
      if (typeof sessionId === 'string') printed.add(sessionId);
    });
    const poll = () => {
      const s = useStore.getState();
      const local = s.tabs.flatMap((t) =>
        paneList(t.layout)
          .filter((p) => p.kind === 'local' && p.status === 'connected' && p.sessionId)
          .map((p) => ({ tabId: t.id, pane: p, sessionId: p.sessionId as string })),
      );
      // What the sets hold of other sessions (remote ones, panes gone) is let go.
      const current = new Set(local.map((x) => x.sessionId));
      for (const set of [printed, asked]) for (const id of set) if (!current.has(id)) set.delete(id);
      const panes = local.filter((x) => !asked.has(x.sessionId) || printed.has(x.sessionId));
      if (panes.length === 0) return;
      // Output that comes while the answer is on its way asks again next time.
      for (const { sessionId } of panes) {
        asked.add(sessionId);
        printed.delete(sessionId);
      }
      backend
        .paneAgents(panes.map((x) => x.sessionId))
        .then((answer) => {
          const map = (answer ?? {}) as Record<string, string>;
          for (const { tabId, pane, sessionId } of panes) {
            const proc = typeof map[sessionId] === 'string' ? map[sessionId] : undefined;
            if (pane.agentProc === proc && !(proc && !pane.sawAgent)) continue;
            useStore.getState().setPane(tabId, pane.id, proc ? { agentProc: proc, sawAgent: true } : { agentProc: undefined });
          }
        })
        .catch(() => {
          for (const { sessionId } of panes) printed.add(sessionId);
        });
    };
    poll();
    const timer = setInterval(poll, PANE_AGENTS_POLL_MS);
    return () => {
      clearInterval(timer);
      offData();
    };
  }, []);
}

const EDITABLE = 'input, textarea, [contenteditable=""], [contenteditable="true"]';

/** The browser's own menu only where text is edited; panes draw their own. */
export function useContextMenuGuard(): void {
  useEffect(() => {
    const onMenu = (e: MouseEvent) => {
      const target = e.target instanceof Element ? e.target : null;
      if (target?.closest('.xterm')) {
        e.preventDefault();
        return;
      }
      if (target?.closest(EDITABLE)) return;
      e.preventDefault();
    };
    window.addEventListener('contextmenu', onMenu);
    return () => window.removeEventListener('contextmenu', onMenu);
  }, []);
}
