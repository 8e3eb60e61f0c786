import { useEffect, useLayoutEffect, useRef } from 'react';
import { backend, listenSessionEvents } from '../bridge';
import { paneList } from '../layout';
import { useStore } from '../store';
import { startScheduler } from '../snippets';
import { applyTheme, themeById } from '../themes';
import { startUpdateCheck } from '../update';
import { noteVersionChange } from '../updates';
import { preloadViews } from './lazyViews';
import { focusWindow, showWindow } from '../window';

const ignore = (): undefined => undefined;

/** Configuration, restored tabs and the start folder, once per page load. */
export async function runStartup(): Promise<void> {
  const s = useStore.getState();
  applyTheme(themeById(s.themeId));
  listenSessionEvents();
  backend.localSpecialDirs().then((dirs) => {
    const shell = (dirs as { shell?: unknown } | null)?.shell;
    if (typeof shell === 'string' && shell) useStore.getState().setLoginShell(shell);
  }, ignore);
  try {
    await s.loadConfig();
  } catch (e) {
    // A hand-edited file with a mistake would otherwise give an empty sidebar and no word why.
    useStore.getState().setConfigError(e instanceof Error ? e.message : String(e));
    return;
  }
  try {
    useStore.getState().restoreTabs();
    startScheduler();
    const cwd = await backend.takeInitialCwd();
    if (typeof cwd === 'string' && cwd) useStore.getState().openLocalTabInFolder(cwd);
    const keep = useStore.getState().tabs.flatMap((t) => paneList(t.layout).map((p) => p.id));
    backend.scrollbackGc(keep).catch(ignore);
    backend.setGlobalHotkey(useStore.getState().settings?.globalHotkey || null).catch(ignore);
    await noteVersionChange();
    startUpdateCheck();
  } catch (e) {
    console.error('startup', e);
  }
}

export function useStartup(): void {
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void runStartup();
  }, []);
}

/**
 * The window starts hidden, its first frame the page's dark background, and is shown once the
 * first layout is committed: as a layout effect, the request goes out as soon as the DOM is in
 * place, not after every pane's start-up effects have run. A hidden web view runs no animation
 * frames, so nothing here may wait for one.
 */
export function useShowWindow(): void {
  const shown = useRef(false);
  useLayoutEffect(() => {
    if (shown.current) return;
    shown.current = true;
    void showWindow().then(() => {
      void focusWindow();
      preloadViews();
    });
  }, []);
}
