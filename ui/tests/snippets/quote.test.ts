import { describe, expect, it } from 'vitest';
import { quoteStyleForShell, shellQuote, stripControls } from '../../src/snippets/quote';

describe('shellQuote', () => {
  it.each([
    { name: 'plain posix', text: 'fix the tests', style: 'posix', want: "'fix the tests'" },
    { name: 'posix apostrophe', text: "it's", style: 'posix', want: "'it'\\''s'" },
    { name: 'posix keeps $ and backslash', text: 'a $HOME \\n `x`', style: 'posix', want: "'a $HOME \\n `x`'" },
    { name: 'posix empty', text: '', style: 'posix', want: "''" },
    { name: 'powershell apostrophe', text: "it's", style: 'powershell', want: "'it''s'" },
    {
      name: 'powershell doubles every single-quote character',
      text: 'a\u2018b\u2019c\u201ad\u201be',
      style: 'powershell',
      want: "'a\u2018\u2018b\u2019\u2019c\u201a\u201ad\u201b\u201be'",
    },
    { name: 'fish escapes quote and backslash', text: "a\\'b", style: 'fish', want: "'a\\\\\\'b'" },
  ] as const)('$name', ({ text, style, want }) => {
    expect(shellQuote(text, style)).toBe(want);
  });

  it.each([
    ['/bin/bash', 'posix'],
    ['/usr/bin/zsh', 'posix'],
    ['', 'posix'],
    ['/usr/bin/fish', 'fish'],
    ['/usr/bin/pwsh', 'powershell'],
    ['PowerShell.exe', 'powershell'],
  ] as const)('%s reads %s quoting', (program, style) => {
    expect(quoteStyleForShell(program)).toBe(style);
  });

  it('drops C0, DEL and C1 controls and keeps other text', () => {
    expect(stripControls('/srv/a\nb\r\u001b[31m\u007f\u009bé 名')).toBe('/srv/ab[31mé 名');
  });
});
