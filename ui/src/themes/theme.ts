import type { TerminalColors } from './palettes';

export interface Theme {
  id: string;
  name: string;
  dark: boolean;
  swatch: [string, string];
  ui: Record<string, string>;
  terminalColors: TerminalColors;
}

export const WARN_DARK = '#e0af68';
export const WARN_LIGHT = '#8a5a00';
export const ON_ACCENT_DARK = '#0a0d13';
export const ON_ACCENT_LIGHT = '#ffffff';
const FALLBACK_ACCENT = '#7aa2f7';

/** Perceived brightness 0..1; anything but six hex digits counts as 0.5. */
export function colorLuminance(color: string): number {
  const m = /^#?([0-9a-f]{6})$/i.exec(color.trim());
  if (!m) return 0.5;
  const n = parseInt(m[1], 16);
  const r = (n >> 16) & 0xff;
  const g = (n >> 8) & 0xff;
  const b = n & 0xff;
  return (0.299 * r + 0.587 * g + 0.114 * b) / 255;
}

export function warnColor(theme: Theme): string {
  return theme.ui['--warn'] ?? (theme.dark ? WARN_DARK : WARN_LIGHT);
}

/** Text colour on accent-filled buttons: dark on bright accents, white on the rest. */
export function onAccentColor(theme: Theme): string {
  const own = theme.ui['--on-accent'];
  if (own) return own;
  return colorLuminance(theme.ui['--accent'] ?? FALLBACK_ACCENT) > 0.55 ? ON_ACCENT_DARK : ON_ACCENT_LIGHT;
}
