import { describe, expect, it } from 'vitest';
import { emptyLog, LOG_ROWS_MAX, logFileDone, logProgress, type TransferLog } from '../../src/sftp/transferLog';
import { idleMeter, measureSpeed } from '../../src/sftp/speed';

const progress = (log: TransferLog, name: string, done: number, total: number, dir: 'up' | 'down' = 'up') =>
  logProgress(log, { name, dir, done, total });

describe('the transfer log', () => {
  it('keeps one row per file while its progress comes in, and ends it on its done event', () => {
    let log = progress(emptyLog, 'a.bin', 10, 100);
    log = progress(log, 'a.bin', 60, 100);
    log = logFileDone(log, { name: 'a.bin', dir: 'up', size: 100, ok: true });
    expect(log.rows).toEqual([{ seq: 1, name: 'a.bin', dir: 'up', done: 100, total: 100, status: 'ok' }]);
  });

  it('a file written in place keeps the note that says so', () => {
    const log = logFileDone(progress(emptyLog, 'app.conf', 0, 3), { name: 'app.conf', dir: 'up', size: 3, ok: true, note: 'not atomic' });
    expect(log.rows).toEqual([{ seq: 1, name: 'app.conf', dir: 'up', done: 3, total: 3, status: 'ok', note: 'not atomic' }]);
  });

  it('files moving side by side each keep their one row', () => {
    let log = progress(emptyLog, 'a', 0, 10);
    log = progress(log, 'b', 0, 20);
    log = progress(log, 'a', 10, 10);
    log = logFileDone(log, { name: 'a', dir: 'up', size: 10, ok: true });
    log = progress(log, 'b', 20, 20);
    expect(log.rows.map((r) => [r.name, r.done, r.status])).toEqual([
      ['a', 10, 'ok'],
      ['b', 20, 'run'],
    ]);
  });

  it('the same name going the other way is another row', () => {
    const log = progress(progress(emptyLog, 'a.bin', 1, 9, 'up'), 'a.bin', 1, 9, 'down');
    expect(log.rows.map((r) => r.dir)).toEqual(['up', 'down']);
  });

  it('a failure keeps the bytes done and carries the error; an unknown total takes the size', () => {
    let log = progress(emptyLog, 'b.bin', 40, 0);
    log = logFileDone(log, { name: 'b.bin', dir: 'up', size: 80, ok: false, error: 'cancelled' });
    expect(log.rows[0]).toMatchObject({ done: 40, total: 80, status: 'err', error: 'cancelled' });
  });

  it('ends the newest running row of that name, not an older finished one', () => {
    let log = logFileDone(progress(emptyLog, 'c', 5, 5), { name: 'c', dir: 'up', size: 5, ok: true });
    log = progress(log, 'c', 1, 5);
    log = logFileDone(log, { name: 'c', dir: 'up', size: 5, ok: false, error: 'boom' });
    expect(log.rows.map((r) => r.status)).toEqual(['ok', 'err']);
  });

  it.each([
    { ok: true, want: { done: 7, total: 7, status: 'ok' } },
    { ok: false, want: { done: 0, total: 7, status: 'err', error: 'gone' } },
  ])('a done event with no running row adds a finished one (ok $ok)', ({ ok, want }) => {
    const log = logFileDone(emptyLog, { name: 'd', dir: 'down', size: 7, ok, error: ok ? null : 'gone' });
    expect(log.rows).toEqual([{ seq: 1, name: 'd', dir: 'down', ...want }]);
  });

  it('holds the newest 300 rows, numbering on', () => {
    let log = emptyLog;
    for (let i = 0; i < LOG_ROWS_MAX + 2; i++) log = logFileDone(log, { name: `f${i}`, dir: 'up', size: 1, ok: true });
    expect(log.rows).toHaveLength(LOG_ROWS_MAX);
    expect(log.rows[0].name).toBe('f2');
    expect(log.rows[LOG_ROWS_MAX - 1].seq).toBe(LOG_ROWS_MAX + 2);
  });
});

describe('the speed estimate', () => {
  it('measures no more often than every 250 ms, then blends 70 % old with 30 % new', () => {
    let m = measureSpeed(idleMeter, 'a', 0, 1000);
    expect(measureSpeed(m, 'a', 500, 1250)).toBe(m);
    m = measureSpeed(m, 'a', 1000, 1500); // 1000 bytes in 500 ms
    expect(m.estimate).toBe(2000);
    m = measureSpeed(m, 'a', 1500, 2000); // 1000 per second now
    expect(m.estimate).toBeCloseTo(2000 * 0.7 + 1000 * 0.3);
  });

  it.each([
    { name: 'a new file', next: 'b', done: 9999 },
    { name: 'the file started over', next: 'a', done: 10 },
  ])('$name restarts the measurement but keeps the estimate', ({ next, done }) => {
    const m = { name: 'a', at: 0, done: 5000, estimate: 1234 };
    expect(measureSpeed(m, next, done, 9000)).toEqual({ name: next, at: 9000, done, estimate: 1234 });
  });
});
