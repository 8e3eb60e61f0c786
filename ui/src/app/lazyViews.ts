import { lazy, type ComponentType } from 'react';

interface LazyView<P> {
  View: ComponentType<P>;
  /** Starts loading the view's script, once; drawing the view starts it too. */
  preload(): Promise<unknown>;
}

function lazyView<P extends object>(load: () => Promise<ComponentType<P>>): LazyView<P> {
  let loading: Promise<{ default: ComponentType<P> }> | null = null;
  const start = () => (loading ??= load().then((view) => ({ default: view })));
  return { View: lazy(start), preload: start };
}

// The views no first screen shows are chunks of their own, so the page's start-up reads and
// compiles only what it draws.
export const settingsView = lazyView(() => import('../settings').then((m) => m.SettingsPanel));
export const paletteView = lazyView(() => import('../palette').then((m) => m.Palette));
export const serverEditorView = lazyView(() => import('../serverEditor').then((m) => m.ServerEditor));
export const releaseNotesView = lazyView(() => import('../changelog').then((m) => m.ReleaseNotes));
export const worktreeView = lazyView(() => import('../worktree').then((m) => m.WorktreeDialog));
export const worktreeCleanupView = lazyView(() => import('../worktree').then((m) => m.WorktreeCleanupDialog));

const preloads = [
  settingsView.preload,
  paletteView.preload,
  serverEditorView.preload,
  releaseNotesView.preload,
  worktreeView.preload,
  worktreeCleanupView.preload,
];

/**
 * Loads every such view once the window is shown and the page is idle, so that a shortcut pressed
 * later opens its view at once and the keys typed after it reach that view, not the terminal.
 */
export function preloadViews(): void {
  const load = () => {
    for (const preload of preloads) void preload().catch(() => undefined);
  };
  if (typeof window.requestIdleCallback === 'function') window.requestIdleCallback(load, { timeout: 2000 });
  else window.setTimeout(load, 500);
}
