import { describe, expect, it } from 'vitest';
import { translate } from '../../src/i18n';
import type { Settings } from '../../src/model';
import { nonNegative, resetPatch, settingsDefaults, shownSettings, startupPatch, startupShown } from '../../src/settings/defaults';
import { matchingSections, sectionTitleKey } from '../../src/settings/sectionList';
import { withProject } from '../../src/settings/sections/Coordination';

const englishTitle = (id: Parameters<typeof sectionTitleKey>[0]) => translate('en', sectionTitleKey(id));

describe('section search', () => {
  it.each([
    { q: 'ssh', want: ['connection'] },
    { q: '  SSH ', want: ['connection'] },
    { q: 'term', want: ['terminal', 'agents', 'coordination', 'connection'] },
    { q: '테마', want: ['appearance'] },
    { q: 'about', want: ['about'] },
    { q: 'zzzz', want: [] },
  ])('$q', ({ q, want }) => {
    expect(matchingSections(q, englishTitle)).toEqual(want);
  });

  it('an empty search shows all eleven', () => {
    expect(matchingSections(' ', englishTitle)).toHaveLength(11);
  });

  it('a translated title matches in its language', () => {
    const koTitle = (id: Parameters<typeof sectionTitleKey>[0]) => translate('ko', sectionTitleKey(id));
    expect(matchingSections(translate('ko', 'settings.labs').toLowerCase(), koTitle)).toContain('labs');
  });
});

describe('startup mode', () => {
  it.each([
    { s: { startupMode: '', restoreSessions: true }, want: 'pinned' },
    { s: { startupMode: '', restoreSessions: false }, want: 'none' },
    { s: { startupMode: 'restore', restoreSessions: false }, want: 'restore' },
  ])('shows $want', ({ s, want }) => {
    expect(startupShown(s)).toBe(want);
  });
  it('a choice writes both fields', () => {
    expect(startupPatch('restore')).toEqual({ startupMode: 'restore', restoreSessions: true });
    expect(startupPatch('none')).toEqual({ startupMode: 'none', restoreSessions: false });
  });
});

describe('number fields', () => {
  it.each([
    ['12.5', 12.5],
    ['-3', 0],
    ['abc', 0],
    ['', 0],
    ['1e2', 100],
  ])('%j stores %j', (text, want) => {
    expect(nonNegative(text)).toBe(want);
  });
});

describe('reset', () => {
  it('keeps the daemon switch, the quick-bar answer and the seed mark', () => {
    const stored = { ...settingsDefaults('x'), useDaemon: true, quickBarDismiss: 'always', snippetSeed: 1, fontSize: 20 } as Settings;
    const merged = { ...stored, ...resetPatch('tokyo-night') };
    expect(merged).toMatchObject({ useDaemon: true, quickBarDismiss: 'always', snippetSeed: 1, fontSize: 14, theme: 'tokyo-night' });
  });
});

describe('shown record', () => {
  it('fills missing and null fields with defaults and keeps the rest', () => {
    const shown = shownSettings({ fontSize: 18, cursorStyle: null } as unknown as Settings, 'nord');
    expect(shown).toMatchObject({ fontSize: 18, cursorStyle: 'bar', theme: 'nord', showQuickBar: true });
    expect(shownSettings(null, 'nord').theme).toBe('nord');
  });
});

describe('coordination projects', () => {
  it('adds a new folder with coordination on, and an already listed one changes nothing', () => {
    const list = [{ path: '/w/a', coord: false }];
    expect(withProject(list, '/w/b')).toEqual([...list, { path: '/w/b', coord: true }]);
    expect(withProject(list, '/w/a')).toBe(list);
  });
});
