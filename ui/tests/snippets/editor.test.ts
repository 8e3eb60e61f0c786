import { describe, expect, it } from 'vitest';
import { translate } from '../../src/i18n';
import { clampMinute, toggleDay } from '../../src/snippets/ScheduleEditor';
import { withScheduleChange } from '../../src/snippets/schedule';
import { SNIPPET_TEMPLATES, templateToSnippet } from '../../src/snippets/templates';
import { duplicateAt, listToSave, moveAt } from '../../src/snippets/workingList';

const tpl = (id: string) => SNIPPET_TEMPLATES.find((t) => t.id === id)!;

describe('working list', () => {
  const a = { id: 'a', name: 'a', body: '1' };
  const b = { id: 'b', name: 'b', body: '2' };
  it('save drops entries blank in name and body and keeps a name without body', () => {
    expect(listToSave([a, { id: '', name: '  ', body: ' \n' }, { id: '', name: 'n', body: '' }]).map((s) => s.name)).toEqual(['a', 'n']);
  });
  it('moving past either end changes nothing; inside it swaps', () => {
    const list = [a, b];
    expect(moveAt(list, 0, -1)).toBe(list);
    expect(moveAt(list, 1, 1)).toBe(list);
    expect(moveAt(list, 0, 1).map((s) => s.id)).toEqual(['b', 'a']);
  });
  it('a duplicate comes right after, without the id, and does not share its schedule', () => {
    const withSchedule = { ...a, schedule: { enabled: true, days: [1] } };
    const next = duplicateAt([withSchedule, b], 0);
    expect(next.map((s) => s.id)).toEqual(['a', '', 'b']);
    (next[1].schedule as { days: number[] }).days.push(2);
    expect(withSchedule.schedule.days).toEqual([1]);
  });
});

describe('schedule edits', () => {
  it('an edit stores the defaults under the stored schedule and the change', () => {
    expect(withScheduleChange({ freq: 'weekly', days: [4] }, { host: 'local' })).toEqual({
      enabled: false,
      freq: 'weekly',
      time: '09:00',
      minute: 0,
      days: [4],
      host: 'local',
      graceMin: 180,
    });
  });
  it.each([
    ['30', 30],
    ['75', 59],
    ['-4', 0],
    ['x', 0],
    ['', 0],
  ])('minute %j stores %j', (text, want) => {
    expect(clampMinute(text)).toBe(want);
  });
  it('days stay sorted as they are toggled', () => {
    expect(toggleDay([1, 5], 3)).toEqual([1, 3, 5]);
    expect(toggleDay([1, 3, 5], 3)).toEqual([1, 5]);
  });
});

describe('templates', () => {
  it('a scheduled template is added switched off and without a target', () => {
    const s = templateToSnippet(tpl('tpl-auto-release'), 'en');
    expect(s).toMatchObject({ id: '', kind: 'agent', name: 'Weekly release check', body: translate('en', 'tpl.releaseBody') });
    expect(s.schedule).toEqual({ freq: 'weekly', time: '14:00', days: [4], graceMin: 1440, enabled: false, host: '' });
  });
  it('texts are taken in the language of the moment; literal bodies stay as written', () => {
    expect(templateToSnippet(tpl('tpl-brief'), 'ko')).toMatchObject({ name: translate('ko', 'tpl.brief'), body: translate('ko', 'tpl.briefBody') });
    expect(templateToSnippet(tpl('tpl-follow-logs'), 'ko')).toMatchObject({ body: 'journalctl -f -n 50 -u ', sendEnter: false });
  });
});
