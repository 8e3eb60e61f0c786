import type { ITerminalOptions } from '@xterm/xterm';
import type { Settings } from '../model';

const FONT_FALLBACKS = ', Menlo, Consolas, monospace';
export const DEFAULT_WORD_SEPARATOR = ' ()[]{}\',"`';

type ViewSettings = Partial<Settings> | null | undefined;

const fontFamily = (font: string | undefined): string => `${font && font !== '' ? font : 'JetBrains Mono'}${FONT_FALLBACKS}`;

/** The view's options when it is made; absent settings take their defaults. */
export function initialViewOptions(s: ViewSettings): ITerminalOptions {
  return {
    fontFamily: fontFamily(s?.font),
    fontSize: s?.fontSize || 14,
    lineHeight: s?.lineHeight || 1,
    letterSpacing: s?.letterSpacing ?? 0,
    scrollback: s?.scrollback || 10000,
    cursorStyle: (s?.cursorStyle as ITerminalOptions['cursorStyle']) || 'bar',
    cursorBlink: s?.cursorBlink ?? true,
    wordSeparator: s?.wordSeparator ?? DEFAULT_WORD_SEPARATOR,
    fontWeight: (s?.fontWeight || 400) as ITerminalOptions['fontWeight'],
    fontWeightBold: (s?.fontWeightBold || 700) as ITerminalOptions['fontWeightBold'],
    minimumContrastRatio: s?.minContrast || 1,
    scrollSensitivity: s?.scrollSensitivity || 1,
    macOptionIsMeta: true,
    allowProposedApi: true,
  };
}

/**
 * The options a settings change writes into an open view: letter spacing, cursor blink and
 * word separators whenever present, the rest only when non-zero and non-empty.
 */
export function liveViewOptions(s: ViewSettings): ITerminalOptions {
  const o: ITerminalOptions = {};
  if (!s) return o;
  if (s.letterSpacing !== undefined) o.letterSpacing = s.letterSpacing;
  if (s.cursorBlink !== undefined) o.cursorBlink = s.cursorBlink;
  if (s.wordSeparator !== undefined) o.wordSeparator = s.wordSeparator;
  if (s.font) o.fontFamily = fontFamily(s.font);
  if (s.fontSize) o.fontSize = s.fontSize;
  if (s.lineHeight) o.lineHeight = s.lineHeight;
  if (s.scrollback) o.scrollback = s.scrollback;
  if (s.cursorStyle) o.cursorStyle = s.cursorStyle as ITerminalOptions['cursorStyle'];
  if (s.fontWeight) o.fontWeight = s.fontWeight as ITerminalOptions['fontWeight'];
  if (s.fontWeightBold) o.fontWeightBold = s.fontWeightBold as ITerminalOptions['fontWeightBold'];
  if (s.minContrast) o.minimumContrastRatio = s.minContrast;
  if (s.scrollSensitivity) o.scrollSensitivity = s.scrollSensitivity;
  return o;
}
