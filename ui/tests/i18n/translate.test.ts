// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { loadLocale, messageTable, translate, type MessageValues } from '../../src/i18n';

interface Case {
  name: string;
  locale: string;
  key: string;
  values?: MessageValues;
  want: string;
}

describe('translate', () => {
  it.each<Case>([
    { name: 'a locale without a table falls back to Korean', locale: 'fr', key: 'common.ok', want: messageTable('ko')!['common.ok'] },
    { name: 'a key no table holds is shown as itself', locale: 'en', key: 'nope.missing', want: 'nope.missing' },
    { name: 'English text', locale: 'en', key: 'common.cancel', want: 'Cancel' },
    { name: 'a value is put in place', locale: 'en', key: 'paste.cleared', values: { n: 3 }, want: '3 image(s) deleted' },
    { name: 'no values keep the placeholder', locale: 'en', key: 'paste.cleared', want: '{n} image(s) deleted' },
    {
      name: '"$&" is inserted literally',
      locale: 'en',
      key: 'server.saveFailed',
      values: { err: 'bad $& and $1 {x}' },
      want: 'Save failed: bad $& and $1 {x}',
    },
    {
      name: 'values apply one after the other',
      locale: 'en',
      key: 'coord.linked',
      values: { lead: 'A {sub}', sub: 'B' },
      want: "'A B' ↔ 'B' connected — just tell the lead in plain language now",
    },
    {
      name: 'the dollar signs of the budget body are text',
      locale: 'en',
      key: 'budget.overBody',
      values: { what: 'All', spent: '12.50', cap: '10' },
      want: 'All — $12.50 in the last 24h of $10',
    },
  ])('$name', ({ locale, key, values, want }) => {
    expect(translate(locale, key, values)).toBe(want);
  });
});

describe('loadLocale', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    { stored: null, want: 'ko' },
    { stored: 'de', want: 'ko' },
    { stored: 'EN', want: 'ko' },
    { stored: 'ja', want: 'ja' },
  ])('stored $stored gives $want', ({ stored, want }) => {
    if (stored !== null) localStorage.setItem('quorvane.locale', stored);
    expect(loadLocale()).toBe(want);
  });
});
