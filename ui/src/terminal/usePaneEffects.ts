// The pane's effects that follow its props and the settings onto a view made once.
import { useEffect, type RefObject } from 'react';
import type { Settings } from '../model';
import { themeById } from '../themes';
import type { SessionBus } from './deps';
import { ligatureRanges } from './ligatures';
import type { PaneLive } from './paneLive';
import { followPaneSession } from './sessionBinding';
import type { ViewHandles } from './useTerminalView';
import { liveViewOptions } from './viewOptions';

/** A pane whose tab comes forward is drawn anew; one left behind may pack its buffer. */
export function useShownState(liveRef: RefObject<PaneLive | null>, { fitRef, showAgainRef }: ViewHandles, tabActive: boolean, focused: boolean): void {
  useEffect(() => {
    if (tabActive) showAgainRef.current();
    else liveRef.current?.pack.hide();
  }, [liveRef, showAgainRef, tabActive]);
  useEffect(() => fitRef.current(tabActive && focused), [fitRef, tabActive, focused]);
}

/** Session id follows the pane record as the session's owner binds it. */
export function useSessionFollow(liveRef: RefObject<PaneLive | null>, sessionId: string | undefined, bus: SessionBus): void {
  useEffect(() => {
    const live = liveRef.current;
    if (live && sessionId) followPaneSession(live, sessionId, bus);
  }, [liveRef, sessionId, bus]);
}

export interface ViewLook {
  settings: Settings | null;
  blinkResting: boolean;
  themeId: string;
  readOnly: boolean;
}

/** The settings, the theme and the lock, applied to the view as they change. */
export function useViewOptions(
  liveRef: RefObject<PaneLive | null>,
  { fitRef, fontWatchRef }: ViewHandles,
  { settings, blinkResting, themeId, readOnly }: ViewLook,
): void {
  useEffect(() => {
    const live = liveRef.current;
    if (!live) return;
    Object.assign(live.term.options, liveViewOptions(settings));
    fontWatchRef.current?.request();
    if (settings?.termPadBottom !== undefined)
      document.documentElement.style.setProperty('--term-pad-bottom', `${settings.termPadBottom}px`);
    if (settings?.ligatures && live.joiner === null) live.joiner = live.term.registerCharacterJoiner(ligatureRanges);
    else if (!settings?.ligatures && live.joiner !== null) {
      live.term.deregisterCharacterJoiner(live.joiner);
      live.joiner = null;
    }
    fitRef.current(false);
    live.term.refresh(0, live.term.rows - 1);
  }, [liveRef, fitRef, fontWatchRef, settings]);

  // After the settings: the user's choice, held still while the user is away.
  useEffect(() => {
    const live = liveRef.current;
    if (live) live.term.options.cursorBlink = (settings?.cursorBlink ?? true) && !blinkResting;
  }, [liveRef, settings, blinkResting]);

  useEffect(() => {
    if (liveRef.current) liveRef.current.term.options.theme = themeById(themeId).terminalColors;
  }, [liveRef, themeId]);
  useEffect(() => {
    if (liveRef.current) liveRef.current.term.options.disableStdin = readOnly;
  }, [liveRef, readOnly]);
}

/** Copy mode runs while the store names this pane for it. */
export function useCopyMode(liveRef: RefObject<PaneLive | null>, inCopyMode: boolean): void {
  useEffect(() => {
    const live = liveRef.current;
    if (!live || !inCopyMode) return;
    live.copyMode.start();
    live.term.focus();
    return () => live.copyMode.stop();
  }, [liveRef, inCopyMode]);
}
