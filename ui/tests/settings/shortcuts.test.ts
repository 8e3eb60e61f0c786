import { describe, expect, it } from 'vitest';
import { captureKey, displayCombo } from '../../src/settings/shortcuts';

const key = (k: string, mods: { ctrl?: boolean; alt?: boolean; shift?: boolean; meta?: boolean } = {}) => ({
  key: k,
  ctrlKey: mods.ctrl === true,
  altKey: mods.alt === true,
  shiftKey: mods.shift === true,
  metaKey: mods.meta === true,
});

describe('shortcut capture', () => {
  it.each([
    { name: 'Ctrl+Shift+P', ev: key('P', { ctrl: true, shift: true }), want: { kind: 'store', combo: 'ctrl+shift+p', moved: false } },
    { name: 'Alt+X', ev: key('x', { alt: true }), want: { kind: 'store', combo: 'alt+x' } },
    { name: 'Command counts as Ctrl', ev: key('j', { meta: true }), want: { kind: 'store', combo: 'ctrl+j' } },
    { name: 'Ctrl+Shift+5', ev: key('%', { ctrl: true, shift: true }), want: { kind: 'store', combo: 'ctrl+shift+%' } },
    { name: 'Shift+A', ev: key('A', { shift: true }), want: { kind: 'ignore' } },
    { name: 'a lone Ctrl', ev: key('Control', { ctrl: true }), want: { kind: 'ignore' } },
    { name: 'Ctrl+5', ev: key('5', { ctrl: true }), want: { kind: 'reserved' } },
    { name: 'Escape', ev: key('Escape'), want: { kind: 'cancel' } },
  ])('$name', ({ ev, want }) => {
    expect(captureKey('newLocal', ev, {})).toMatchObject(want);
  });

  it('taking another action’s combo unbinds that action', () => {
    const step = captureKey('openSettings', key('k', { ctrl: true }), {});
    expect(step).toMatchObject({ kind: 'store', moved: true, keybinds: { togglePalette: '', openSettings: 'ctrl+k' } });
  });

  it('an action already unbound is left alone when its default combo is taken', () => {
    const step = captureKey('openSettings', key('k', { ctrl: true }), { togglePalette: '' });
    expect(step).toMatchObject({ kind: 'store', moved: false, keybinds: { togglePalette: '', openSettings: 'ctrl+k' } });
  });

  it.each([
    ['ctrl+shift+p', 'Ctrl+Shift+P'],
    ['ctrl+,', 'Ctrl+,'],
    ['ctrl+pagedown', 'Ctrl+PgDn'],
    ['ctrl+shift+tab', 'Ctrl+Shift+Tab'],
    ['alt+space', 'Alt+Space'],
    ['ctrl++', 'Ctrl++'],
    ['ctrl+arrowup', 'Ctrl+arrowup'],
  ])('%s shows as %s', (combo, shown) => {
    expect(displayCombo(combo)).toBe(shown);
  });
});
