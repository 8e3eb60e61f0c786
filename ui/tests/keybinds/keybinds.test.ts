import { describe, expect, it } from 'vitest';
import { appShortcut, keyCombo, tabNumberKey, terminalShortcut, type KeyLike } from '../../src/keybinds';

const key = (combo: string): KeyLike => {
  const parts = combo.split('+');
  const k = parts.pop()!;
  return {
    key: k,
    ctrlKey: parts.includes('ctrl'),
    metaKey: parts.includes('meta'),
    shiftKey: parts.includes('shift'),
    altKey: parts.includes('alt'),
  };
};

describe('key combos', () => {
  it.each([
    ['ctrl+W', 'ctrl+w'],
    ['meta+k', 'ctrl+k'],
    ['ctrl+shift+|', 'ctrl+shift+\\'],
    ['ctrl+alt+ ', 'ctrl+alt+space'],
    ['ctrl+shift+Tab', 'ctrl+shift+tab'],
    ['ctrl+Control', null],
    ['shift+Shift', null],
  ])('%s gives %s', (input, combo) => {
    expect(keyCombo(key(input))).toBe(combo);
  });
});

describe('dispatch', () => {
  const cases: { name: string; keys: string; binds?: Record<string, string>; app: string | null; term: string | null }[] = [
    { name: 'Ctrl+W outside a terminal closes the pane, inside it goes to the shell', keys: 'ctrl+w', app: 'closeTab', term: null },
    { name: 'Ctrl+Shift+W closes the pane inside a terminal', keys: 'ctrl+shift+W', app: null, term: 'closeTab' },
    { name: 'Ctrl+PageDown is the next tab', keys: 'ctrl+PageDown', app: 'nextTab', term: 'nextTab' },
    { name: 'Ctrl+Shift+PageUp is the previous tab', keys: 'ctrl+shift+PageUp', app: 'prevTab', term: 'prevTab' },
    {
      name: 'Ctrl+PageDown still switches when nextTab is bound elsewhere',
      keys: 'ctrl+PageDown',
      binds: { nextTab: 'ctrl+n' },
      app: 'nextTab',
      term: 'nextTab',
    },
    {
      name: 'an action bound to Ctrl+PageDown wins over the built-in switch',
      keys: 'ctrl+PageDown',
      binds: { splitDown: 'ctrl+pagedown' },
      app: 'splitDown',
      term: 'splitDown',
    },
    { name: 'Ctrl+K goes to the program inside a terminal by default', keys: 'ctrl+k', app: 'togglePalette', term: null },
    {
      name: 'an explicit Ctrl+K binding opens the palette inside terminals too',
      keys: 'ctrl+k',
      binds: { togglePalette: 'ctrl+k' },
      app: 'togglePalette',
      term: 'togglePalette',
    },
    { name: 'Ctrl+T unbound by the empty text', keys: 'ctrl+t', binds: { newLocal: '' }, app: null, term: null },
    { name: 'Ctrl+Shift+T still opens a local tab inside a terminal', keys: 'ctrl+shift+T', binds: { newLocal: '' }, app: null, term: 'newLocal' },
    { name: 'a rebound action leaves its default free', keys: 'ctrl+b', binds: { toggleSidebar: 'ctrl+alt+b' }, app: null, term: null },
    { name: 'split right by default', keys: 'ctrl+shift+|', app: 'splitRight', term: 'splitRight' },
    { name: 'Alt with PageDown is not a tab switch', keys: 'ctrl+alt+PageDown', app: null, term: null },
    { name: 'a plain letter is nothing', keys: 'x', app: null, term: null },
  ];
  it.each(cases)('$name', ({ keys, binds, app, term }) => {
    expect(appShortcut(key(keys), binds)).toBe(app);
    expect(terminalShortcut(key(keys), binds)).toBe(term);
  });

  it('a terminal binding of a key that is no action is passed on as that key', () => {
    expect(terminalShortcut(key('ctrl+j'), { custom: 'ctrl+j' })).toBe('custom');
  });
});

describe('tab number keys', () => {
  it.each([
    [{ ...key('ctrl+1'), code: 'Digit1' }, 1],
    [{ ...key('ctrl+!'), code: 'Digit9' }, 9],
    [{ ...key('ctrl+9') }, 9],
    [{ ...key('ctrl+shift+2'), code: 'Digit2' }, null],
    [{ ...key('ctrl+0'), code: 'Digit0' }, null],
    [{ ...key('3'), code: 'Digit3' }, null],
  ])('%o gives %s', (ev, n) => {
    expect(tabNumberKey(ev)).toBe(n);
  });
});
