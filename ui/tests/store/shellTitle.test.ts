import { describe, expect, it } from 'vitest';
import { shellTitle } from '../../src/store';

describe('the title of a new local shell tab', () => {
  it.each([
    { name: 'the login shell', chosen: '', login: 'zsh', want: 'zsh' },
    { name: 'a chosen shell by path', chosen: '/usr/bin/fish', login: 'bash', want: 'fish' },
    { name: 'a chosen program with an extension', chosen: 'pwsh.exe', login: 'bash', want: 'pwsh' },
    { name: 'before the back end has answered', chosen: '', login: null, want: 'Local' },
  ])('$name', ({ chosen, login, want }) => {
    expect(shellTitle(chosen, login)).toBe(want);
  });
});
