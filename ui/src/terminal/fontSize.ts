export const FONT_SIZE_MIN = 8;
export const FONT_SIZE_MAX = 30;
export const FONT_SIZE_DEFAULT = 14;

export type FontStep = 'bigger' | 'smaller' | 'reset';

export function steppedFontSize(current: number, step: FontStep): number {
  if (step === 'reset') return FONT_SIZE_DEFAULT;
  const next = current + (step === 'bigger' ? 1 : -1);
  return Math.min(FONT_SIZE_MAX, Math.max(FONT_SIZE_MIN, next));
}
