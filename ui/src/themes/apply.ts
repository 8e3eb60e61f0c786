import { readStored, writeStored } from '../storage';
import { THEMES } from './palettes';
import { onAccentColor, warnColor, type Theme } from './theme';

export const DEFAULT_THEME = 'midnight';
const THEME_KEY = 'quorvane.theme';
// Read by the page's first paint before any script runs, so the background never flashes.
const BG_KEY = 'quorvane.bg';

export function themeById(id: string): Theme {
  return THEMES.find((t) => t.id === id) ?? THEMES[0];
}

export function loadTheme(): string {
  const id = readStored(THEME_KEY);
  return id !== null && THEMES.some((t) => t.id === id) ? id : DEFAULT_THEME;
}

export function saveTheme(id: string): void {
  writeStored(THEME_KEY, id);
}

export function applyTheme(theme: Theme, root: HTMLElement = document.documentElement): void {
  // Transitions are off under theme-swap so every colour changes in the same frame.
  root.classList.add('theme-swap');
  const raf = globalThis.requestAnimationFrame ?? ((fn: FrameRequestCallback) => setTimeout(() => fn(0), 16));
  raf(() => raf(() => root.classList.remove('theme-swap')));
  for (const [k, v] of Object.entries(theme.ui)) root.style.setProperty(k, v);
  root.style.setProperty('--warn', warnColor(theme));
  root.style.setProperty('--on-accent', onAccentColor(theme));
  root.dataset.theme = theme.id;
  root.dataset.dark = theme.dark ? 'true' : 'false';
  const bg = theme.ui['--bg'];
  if (bg) writeStored(BG_KEY, bg);
}
