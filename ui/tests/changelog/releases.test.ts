import { describe, expect, it } from 'vitest';
import { parseReleases, releaseNotesTexts } from '../../src/changelog/releases';

describe('release list', () => {
  it.each([
    { name: 'versions in order, change text when present', text: '{"releases":[{"version":"1.2.0","changelog":"<b>x</b>"},{"version":"1.1.0"}]}', want: [{ version: '1.2.0', changelog: '<b>x</b>' }, { version: '1.1.0' }] },
    { name: 'releases missing', text: '{"other":1}', want: [] },
    { name: 'releases not a list', text: '{"releases":{"a":1}}', want: [] },
    { name: 'not JSON', text: '<html>', want: null },
    { name: 'no text', text: null, want: null },
  ])('$name', ({ text, want }) => {
    expect(parseReleases(text)).toEqual(want);
  });

  it('speaks Korean only for Korean', () => {
    expect(releaseNotesTexts('ko').heading).toBe('변경 내역');
    expect(['en', 'ja', 'zh'].map((l) => releaseNotesTexts(l).heading)).toEqual(['Release notes', 'Release notes', 'Release notes']);
  });
});
