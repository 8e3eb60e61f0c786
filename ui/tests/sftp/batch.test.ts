import { describe, expect, it } from 'vitest';
import { runTransferBatch, type BatchSteps, type Entry, type Question } from '../../src/sftp';

const file = (name: string): Entry => ({ name, path: `/src/${name}`, isDir: false, size: 1, mtime: 0 });

// Records what the batch did, in order; `fail` gives an entry's error, `answer` the user's reply.
function steps(opts: { fail?: Record<string, string>; answer?: boolean; cancelAfter?: string } = {}) {
  const log: string[] = [];
  let cancel = false;
  const s: BatchSteps = {
    resetCancel: async () => {
      log.push('reset');
    },
    ask: async (q: Question) => {
      log.push(`ask ${q.key} ${JSON.stringify(q.values)}`);
      return opts.answer ?? true;
    },
    cancelRequested: () => cancel,
    starting: (e, i, n) => log.push(`start ${e.name} ${i}/${n}`),
    send: async (e, target) => {
      log.push(`send ${target}`);
      if (opts.cancelAfter === e.name) cancel = true;
      const error = opts.fail?.[e.name];
      if (error) throw error;
    },
  };
  return { s, log };
}

const to = (e: Entry) => `/dst/${e.name}`;

describe('a transfer batch', () => {
  it('sends every entry in order after resetting the cancel flag, going on past a failure', async () => {
    const { s, log } = steps({ fail: { 'b.txt': 'read local failed: Permission denied (os error 13)' } });
    const end = await runTransferBatch([file('a.txt'), file('b.txt'), file('c.txt')], new Set(), to, s);
    expect(end).toEqual({ kind: 'failed', done: 2, error: 'read local failed: Permission denied (os error 13)' });
    expect(log).toEqual(['reset', 'start a.txt 1/3', 'send /dst/a.txt', 'start b.txt 2/3', 'send /dst/b.txt', 'start c.txt 3/3', 'send /dst/c.txt']);
  });

  it('a cancelled entry ends the batch before the next one', async () => {
    const { s, log } = steps({ fail: { 'b.bin': 'cancelled' } });
    const end = await runTransferBatch([file('a.bin'), file('b.bin'), file('c.bin')], new Set(), to, s);
    expect(end).toEqual({ kind: 'cancelled', done: 1, lastError: 'cancelled' });
    expect(log).not.toContain('send /dst/c.bin');
  });

  it('a cancel pressed while an entry finishes starts no further one', async () => {
    const { s, log } = steps({ cancelAfter: 'a.bin' });
    const end = await runTransferBatch([file('a.bin'), file('b.bin')], new Set(), to, s);
    expect(end).toEqual({ kind: 'cancelled', done: 1, lastError: null });
    expect(log).not.toContain('send /dst/b.bin');
  });

  it.each([
    { name: 'one conflict', targets: ['b.txt'], question: 'ask sftp.overwrite {"name":"b.txt"}' },
    { name: 'several', targets: ['a.txt', 'b.txt'], question: 'ask sftp.overwriteMany {"n":2}' },
  ])('$name refused moves nothing at all', async ({ targets, question }) => {
    const { s, log } = steps({ answer: false });
    const end = await runTransferBatch([file('a.txt'), file('b.txt'), file('new.txt')], new Set(targets), to, s);
    expect(end).toEqual({ kind: 'refused' });
    expect(log).toEqual([question]);
  });

  it('two names with one label are not taken for each other', async () => {
    const { s, log } = steps({ answer: false });
    const e9: Entry = { name: 'caf\uFFFD', path: '/src/caf\0e9', isDir: false, size: 1, mtime: 0 };
    const end = await runTransferBatch([e9], new Set(['caf\0e8']), () => '/dst/caf\0e9', s);
    expect(end).toEqual({ kind: 'done', done: 1 });
    expect(log).toEqual(['reset', 'start caf\uFFFD 1/1', 'send /dst/caf\0e9']);
    expect((await runTransferBatch([e9], new Set(['caf\0e9']), () => '/dst/caf\0e9', steps({ answer: false }).s)).kind).toBe('refused');
  });

  it('an entry whose name cannot be a target name fails alone', async () => {
    const { s, log } = steps();
    const unsafe = file('..');
    const end = await runTransferBatch([unsafe, file('ok.txt')], new Set(), (e) => (e === unsafe ? null : to(e)), s);
    expect(end).toEqual({ kind: 'failed', done: 1, error: 'unsafe name refused: ..' });
    expect(log).toEqual(['reset', 'start ok.txt 2/2', 'send /dst/ok.txt']);
  });
});
