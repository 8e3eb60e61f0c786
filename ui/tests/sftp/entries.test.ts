import { describe, expect, it } from 'vitest';
import { formatDate, formatSize, nextSort, parseUnknownHostKey, shownEntries, type Entry, type View } from '../../src/sftp';

const file = (name: string, size = 0, mtime = 0): Entry => ({ name, path: `/${name}`, isDir: false, size, mtime });
const dir = (name: string): Entry => ({ name, path: `/${name}`, isDir: true, size: 0, mtime: 0 });
const view = (over: Partial<View> = {}): View => ({ filter: '', showHidden: false, sort: { key: 'name', ascending: true }, ...over });
const names = (entries: Entry[]) => entries.map((e) => e.name);

describe('the shown list of a pane', () => {
  const entries = [file('b.txt', 10, 5), dir('zeta'), file('.hidden'), file('A.txt', 10, 9), dir('Alpha'), file('c.log', 99, 1)];

  it.each([
    { name: 'folders first, names ignoring case', view: view(), want: ['Alpha', 'zeta', 'A.txt', 'b.txt', 'c.log'] },
    { name: 'hidden shown', view: view({ showHidden: true }), want: ['Alpha', 'zeta', '.hidden', 'A.txt', 'b.txt', 'c.log'] },
    { name: 'filter in lower case', view: view({ filter: 'TXT' }), want: ['A.txt', 'b.txt'] },
    {
      name: 'size descending, ties by name ascending',
      view: view({ sort: { key: 'size', ascending: false } }),
      want: ['Alpha', 'zeta', 'c.log', 'A.txt', 'b.txt'],
    },
    { name: 'date ascending', view: view({ sort: { key: 'mtime', ascending: true } }), want: ['Alpha', 'zeta', 'c.log', 'b.txt', 'A.txt'] },
  ])('$name', ({ view: v, want }) => {
    expect(names(shownEntries(entries, v))).toEqual(want);
  });

  it.each([
    { name: 'the sorted column flips', from: { key: 'size', ascending: false } as const, click: 'size' as const, want: { key: 'size', ascending: true } },
    { name: 'name starts ascending', from: { key: 'size', ascending: false } as const, click: 'name' as const, want: { key: 'name', ascending: true } },
    { name: 'a number starts descending', from: { key: 'name', ascending: true } as const, click: 'mtime' as const, want: { key: 'mtime', ascending: false } },
  ])('$name', ({ from, click, want }) => {
    expect(nextSort(from, click)).toEqual(want);
  });
});

describe('formats', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1024 ** 2, '1.0 MB'],
    [5 * 1024 ** 3, '5.0 GB'],
  ])('%d bytes show as %j', (bytes, want) => {
    expect(formatSize(bytes)).toBe(want);
  });

  it('a date is local time to the minute, and 0 is nothing', () => {
    const local = new Date(2026, 0, 2, 3, 4, 59);
    expect(formatDate(local.getTime() / 1000)).toBe('2026-01-02 03:04');
    expect(formatDate(0)).toBe('');
  });
});

describe('the unknown host key question', () => {
  it.each([
    { error: 'HOST_KEY_UNKNOWN:example.com:22:ssh-ed25519 SHA256:abc', want: { host: 'example.com', port: 22, fingerprint: 'ssh-ed25519 SHA256:abc' } },
    { error: 'HOST_KEY_UNKNOWN:[::1]:2222:ssh-ed25519 SHA256:x', want: { host: '[::1]', port: 2222, fingerprint: 'ssh-ed25519 SHA256:x' } },
    { error: 'HOST_KEY_UNKNOWN:h:22', want: { host: 'h', port: 22, fingerprint: '' } },
    { error: 'HOST_KEY_CHANGED:h:22:ssh-ed25519 SHA256:x', want: null },
    { error: 'connection refused', want: null },
  ])('$error', ({ error, want }) => {
    expect(parseUnknownHostKey(error)).toEqual(want);
  });
});
