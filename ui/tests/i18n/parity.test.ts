import { describe, expect, it } from 'vitest';
import { checkMessages, formatReport, placeholders } from '../../scripts/check-messages';
import { loadAllMessages } from '../../src/i18n';

const MESSAGES = await loadAllMessages();

describe('message tables', () => {
  it('every language holds the same keys with the same placeholders', () => {
    const report = checkMessages(MESSAGES, 'ko');
    console.log(formatReport(report));
    expect(report.problems).toEqual([]);
    expect(report.locales).toEqual(['ko', 'en', 'zh', 'ja']);
    expect(report.keyCount).toBeGreaterThan(0);
  });

  it('the three texts with line breaks keep them in every language', () => {
    for (const table of Object.values(MESSAGES)) {
      for (const key of ['sidebar.empty', 'hostkey.confirm', 'hostkey.unknown'] as const) {
        expect(table[key]).toContain('\n');
      }
    }
  });

  it('the checker catches a missing key, a changed placeholder and an empty text', () => {
    const report = checkMessages(
      { ko: { 'a.b': '{n}개', 'a.c': 'x', 'a.d': 'y' }, en: { 'a.b': '{count} items', 'a.c': ' ' } },
      'ko',
    );
    expect(report.problems).toEqual(['en: a.b has {count} where ko has {n}', 'en: empty a.c', 'en: missing a.d']);
  });

  it.each([
    { text: 'Hi {name}, {n} of {n}', want: ['n', 'name'] },
    { text: 'Variables: {{cwd}} {{host}}', want: [] },
    { text: '${spent} of ${cap}', want: ['cap', 'spent'] },
  ])('placeholders($text)', ({ text, want }) => {
    expect(placeholders(text)).toEqual(want);
  });
});
