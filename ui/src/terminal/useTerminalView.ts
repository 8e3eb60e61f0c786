import { useEffect, useRef, type RefObject } from 'react';
import type { IDisposable } from '@xterm/xterm';
import { translate } from '../i18n';
import { useStore } from '../store';
import { themeById } from '../themes';
import { ringBell } from './bell';
import { copyOnSelect } from './copyOnSelect';
import type { FontWatch } from './fonts';
import { drawStalledFrames, paceFrames } from './framePacing';
import { attachPaneKeys } from './keyHandler';
import { isOpenableLink, linkClickOpens } from './links';
import { openTerminalView } from './openView';
import { installOscHandlers } from './oscHandlers';
import { paneFit } from './paneFit';
import { holdOutputWhileComposing, listenForInput } from './paneInput';
import type { PaneLive } from './paneLive';
import { createPaneLive, disposePaneLive } from './paneOutput';
import { registerPaneView } from './paneRegistration';
import type { PaneWiring } from './paneWiring';
import { handlePasteEvents } from './pasteEvents';
import { loadWebglRenderer, prefersWebglRenderer } from './renderer';
import { handleMouseButtons } from './mouseButtons';
import { lightenScrolling } from './scrollWork';
import { showScrollHints } from './scrollHint';
import { releaseOnUnmount, sessionBinding } from './sessionBinding';
import { reportResizes } from './sizeReport';

// Output not yet parsed beyond which the view counts as behind and draws fewer frames: more than
// a burst of ordinary output, less than one batch of a flood.
const BEHIND_BACKLOG_BYTES = 65_536;

/** What the pane's later effects reach of its view: all of it does nothing until the view is made. */
export interface ViewHandles {
  fitRef: RefObject<(focus: boolean) => void>;
  fontWatchRef: RefObject<FontWatch | null>;
  showAgainRef: RefObject<() => void>;
}

const store = () => useStore.getState();

/**
 * Makes the pane's view in `hostRef` once, with everything that lives as long as it, and starts
 * the pane's session on it; the view and all of that go when the pane does.
 */
export function useTerminalView(hostRef: RefObject<HTMLDivElement | null>, liveRef: RefObject<PaneLive | null>, wiring: PaneWiring): ViewHandles {
  const fitRef = useRef<(focus: boolean) => void>(() => undefined);
  const fontWatchRef = useRef<FontWatch | null>(null);
  const showAgainRef = useRef<() => void>(() => undefined);

  useEffect(() => {
    const host = hostRef.current;
    if (!host) return;
    const { services, tabId } = wiring;
    const openLink = (ev: MouseEvent, address: string) => {
      if (!linkClickOpens(store().settings?.linkClick, ev) || !isOpenableLink(address)) return;
      void services.host.openAddress(address).catch(() => undefined);
    };
    const view = openTerminalView(host, store().settings, themeById(store().themeId).terminalColors, {
      open: openLink,
      hover: (_ev, address) => wiring.showLinkTip(address),
      leave: () => wiring.showLinkTip(null),
    });
    const live = createPaneLive(view, {
      bus: services.bus,
      drawn: (chunk) => services.agents.output(tabId, wiring.pane().id, chunk),
      inCopyMode: () => store().copyModePane === wiring.pane().id,
      skippedText: () => translate(store().locale, 'term.outputSkipped'),
    });
    const { term, marks } = live;
    liveRef.current = live;
    if (prefersWebglRenderer()) {
      loadWebglRenderer(term, () => live.mounted).catch(() => undefined);
    }

    const disposers: IDisposable[] = installOscHandlers(term, {
      marks,
      invoke: services.invoke,
      bridge: services.bridge,
      currentCwd: () => wiring.pane().cwd,
      setCwd: (cwd) => wiring.actions.setPane({ cwd }),
      setTmuxMissing: () => wiring.actions.setPane({ tmuxMissing: true }),
      hookMessage: (m) => services.agents.hookMessage(tabId, wiring.pane().id, m),
      shellPrompt: () => services.agents.shellPrompt(tabId, wiring.pane().id),
      copyToClipboard: (text) => wiring.actions.copy(text, 1200),
      currentSession: () => live.sessionId,
      sshServerId: () => (wiring.pane().kind === 'ssh' ? (wiring.pane().serverId ?? '') : undefined),
    });
    disposers.push(...listenForInput(live, wiring));
    disposers.push({ dispose: paceFrames(term, () => live.queue.backlog() >= BEHIND_BACKLOG_BYTES) });
    disposers.push({ dispose: drawStalledFrames(term) });
    disposers.push({ dispose: lightenScrolling(term) });
    disposers.push(reportResizes(live, wiring));
    const fitter = paneFit(live, host);
    // Heard ahead of the copy on select: a fit put off while a selection stood runs once it goes.
    disposers.push(term.onSelectionChange(fitter.selectionChanged));
    const selection = copyOnSelect(live, wiring);
    disposers.push(selection);
    disposers.push(ringBell(live, host, wiring));
    attachPaneKeys(live, wiring);
    disposers.push(handleMouseButtons(live, host, wiring, selection));
    disposers.push(handlePasteEvents(host, wiring));
    disposers.push(showScrollHints(live, host, wiring));
    holdOutputWhileComposing(live);

    fitRef.current = fitter.fitNow;
    showAgainRef.current = fitter.showAgain;
    const fitting = fitter.watch();
    fontWatchRef.current = fitting;

    const unregister = registerPaneView(live, wiring);
    const stopSession = services.startSession(sessionBinding(live, fitter, wiring));

    return () => {
      live.mounted = false;
      stopSession();
      releaseOnUnmount(live, wiring);
      unregister();
      fitting.dispose();
      for (const d of disposers) d.dispose();
      disposePaneLive(live);
      liveRef.current = null;
    };
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  return { fitRef, fontWatchRef, showAgainRef };
}
