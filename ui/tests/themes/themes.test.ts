// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { applyTheme, colorLuminance, loadTheme, onAccentColor, THEMES, themeById } from '../../src/themes';

const expectedOnAccent: Record<string, 'dark' | 'white'> = {
  midnight: 'dark', neon: 'white', matrix: 'dark', dracula: 'dark', arctic: 'dark',
  solar: 'white', ember: 'dark', crimson: 'white', ocean: 'white', sakura: 'dark',
  mono: 'dark', paper: 'white', onedark: 'dark', nord: 'dark', gruvbox: 'dark',
};

describe('theme table', () => {
  it('lists the fifteen themes in order', () => {
    expect(THEMES.map((t) => t.id)).toEqual(Object.keys(expectedOnAccent));
  });

  it.each(THEMES.map((t) => ({ id: t.id, theme: t })))('$id: --on-accent, swatch and colours', ({ id, theme }) => {
    expect(onAccentColor(theme)).toBe(expectedOnAccent[id] === 'dark' ? '#0a0d13' : '#ffffff');
    expect(theme.ui['--accent']).toBe(theme.swatch[0]);
    expect(theme.ui['--accent-2']).toBe(theme.swatch[1]);
    expect(Object.keys(theme.ui)).toHaveLength(13);
    expect(Object.keys(theme.terminalColors)).toHaveLength(21);
    for (const c of [...Object.values(theme.ui), ...Object.values(theme.terminalColors)]) {
      expect(c).toMatch(/^#[0-9a-f]{6}$/);
    }
  });
});

describe('colorLuminance', () => {
  it.each([
    { c: '#ffffff', want: 1 },
    { c: '000000', want: 0 },
    { c: ' #FFFFFF ', want: 1 },
    { c: '#fff', want: 0.5 },
    { c: 'red', want: 0.5 },
    { c: '#gggggg', want: 0.5 },
  ])('$c', ({ c, want }) => {
    expect(colorLuminance(c)).toBeCloseTo(want, 5);
  });
});

describe('applying and remembering', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    { name: 'nothing stored', stored: null, want: 'midnight' },
    { name: "the back end's default name", stored: 'tokyo-night', want: 'midnight' },
    { name: 'a known id', stored: 'nord', want: 'nord' },
  ])('loadTheme: $name', ({ stored, want }) => {
    if (stored !== null) localStorage.setItem('quorvane.theme', stored);
    expect(loadTheme()).toBe(want);
  });

  it('an unknown id is shown with midnight', () => {
    expect(themeById('nope').id).toBe('midnight');
  });

  it('paper sets the light attributes and remembers its background', () => {
    const root = document.documentElement;
    applyTheme(themeById('paper'), root);
    expect(root.dataset.dark).toBe('false');
    expect(root.dataset.theme).toBe('paper');
    expect(root.style.getPropertyValue('--warn')).toBe('#8a5a00');
    expect(root.style.getPropertyValue('--on-accent')).toBe('#ffffff');
    expect(localStorage.getItem('quorvane.bg')).toBe('#f4f1ea');
    expect(themeById('paper').terminalColors.background).toBe('#faf8f3');
    expect(root.classList.contains('theme-swap')).toBe(true);
  });
});
