import { describe, expect, it } from 'vitest';
import type { Tab } from '../../src/model';
import { filterEntries, score } from '../../src/palette/score';
import { searchTranscripts } from '../../src/palette/transcripts';

describe('palette score', () => {
  it.each([
    { q: 'ns', text: 'new local shell', want: 10 },
    { q: 'local', text: 'new local shell', want: 996 },
    { q: 'new', text: 'new local shell', want: 1000 },
    { q: 'nls', text: 'new local shell', want: 15 },
    { q: 'nwe', text: 'new', want: -1 },
    { q: 'zz', text: 'new local shell', want: -1 },
    { q: 'ab', text: 'a-b', want: 10 },
  ])('$q in $text', ({ q, text, want }) => {
    expect(score(q, text)).toBe(want);
  });

  it('a match only in the hint ranks one below the same match in a label', () => {
    const list = [
      { id: 'hint', label: 'Connect: prod', hint: 'deploy' },
      { id: 'label', label: 'deploy', hint: '' },
      { id: 'none', label: 'Theme: Nord' },
    ];
    expect(filterEntries(list, ' DEPLOY ').map((e) => e.id)).toEqual(['label', 'hint']);
    expect(score('deploy', 'deploy') - 1).toBe(Math.max(score('deploy', 'Connect: prod'), score('deploy', 'deploy') - 1));
  });

  it('equal scores keep build order; no query keeps everything', () => {
    const list = [{ label: 'b x' }, { label: 'a x' }];
    expect(filterEntries(list, 'x')).toEqual([{ label: 'b x' }, { label: 'a x' }]);
    expect(filterEntries(list, '   ')).toBe(list);
  });
});

describe('transcript search', () => {
  const tab = (id: string, panes: string[]): Tab => ({
    id,
    title: '',
    activePaneId: panes[0],
    layout:
      panes.length === 1
        ? { type: 'pane', pane: { id: panes[0], kind: 'local', title: '', status: 'connected' } }
        : {
            type: 'split',
            id: 's',
            dir: 'row',
            ratio: 0.5,
            a: { type: 'pane', pane: { id: panes[0], kind: 'local', title: 'left', status: 'connected' } },
            b: { type: 'pane', pane: { id: panes[1], kind: 'ssh', title: '', status: 'connected' } },
          },
  });
  const lines = (n: number) => Array.from({ length: n }, (_, i) => `  error ${i}  `).join('\n');

  it('takes 50 hits a pane, skips panes without a transcript, and names tabs and panes', () => {
    const r = searchTranscripts([tab('tab-123456', ['a', 'b']), tab('t2', ['c'])], 'ERROR', (id) => (id === 'c' ? null : lines(80)));
    expect(r.hits).toHaveLength(100);
    expect({ looked: r.looked, panes: r.panes }).toEqual({ looked: 2, panes: 3 });
    expect(r.hits[0]).toMatchObject({ tabName: 'tab-12', paneName: 'left', line: 'error 0' });
    expect(r.hits[50].paneName).toBe('ssh');
  });

  it('stops the whole search at 500 hits', () => {
    const tabs = Array.from({ length: 12 }, (_, i) => tab(`t${i}`, [`p${i}`]));
    expect(searchTranscripts(tabs, 'error', () => lines(60)).hits).toHaveLength(500);
  });

  it('cuts long lines to 300 characters', () => {
    const r = searchTranscripts([tab('t', ['p'])], 'x', () => 'x'.repeat(400));
    expect(r.hits[0].line).toHaveLength(300);
  });
});
