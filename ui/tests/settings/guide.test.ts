import { describe, expect, it } from 'vitest';
import { translate } from '../../src/i18n';
import { cardMatches, GUIDE_GROUPS, guidePieces } from '../../src/settings/guide';

describe('guide', () => {
  it('every card has a title and a body in every language', () => {
    for (const locale of ['en', 'ko', 'ja', 'zh']) {
      for (const c of GUIDE_GROUPS.flatMap((g) => g.cards)) {
        expect(translate(locale, c.titleKey), c.titleKey).not.toBe(c.titleKey);
        expect(translate(locale, c.bodyKey), c.bodyKey).not.toBe(c.bodyKey);
      }
    }
  });

  it.each([
    {
      name: 'combos become keys without a search',
      text: 'Press Ctrl+Shift+K or F12, then Alt+←.',
      search: '',
      want: [
        ['Press ', 'plain'],
        ['Ctrl+Shift+K', 'key'],
        [' or ', 'plain'],
        ['F12', 'key'],
        [', then ', 'plain'],
        ['Alt+←', 'key'],
        ['.', 'plain'],
      ],
    },
    { name: 'the first occurrence is marked, any case', text: 'ctrl+k and Ctrl+K', search: ' CTRL+K ', want: [['ctrl+k', 'mark'], [' and Ctrl+K', 'plain']] },
    { name: 'no occurrence', text: 'nothing here', search: 'zz', want: [['nothing here', 'plain']] },
  ])('$name', ({ text, search, want }) => {
    expect(guidePieces(text, search).map((p) => [p.text, p.kind])).toEqual(want);
  });

  it('a card matches by title or body', () => {
    expect(cardMatches('Tabs', 'Split with Ctrl+Shift+D', 'ctrl+shift+d')).toBe(true);
    expect(cardMatches('Tabs', 'Split', 'sftp')).toBe(false);
    expect(cardMatches('Tabs', 'Split', '  ')).toBe(true);
  });
});
