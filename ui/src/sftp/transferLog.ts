// The window's log of files sent either way, built from the back end's progress and file-done
// events. A file shows as one row from its first progress to its end.

export type Direction = 'up' | 'down';

export interface LogRow {
  seq: number;
  name: string;
  dir: Direction;
  done: number;
  total: number;
  status: 'run' | 'ok' | 'err';
  error?: string;
  /** How a file that arrived was written, when that is worth knowing (not atomically). */
  note?: string;
}

export interface TransferLog {
  rows: LogRow[];
  /** The sequence number of the next row; never reused, so rows keep their keys when old ones go. */
  next: number;
}

export const LOG_ROWS_MAX = 300;

export const emptyLog: TransferLog = { rows: [], next: 1 };

function append(log: TransferLog, row: Omit<LogRow, 'seq'>): TransferLog {
  const rows = [...log.rows, { ...row, seq: log.next }];
  return { rows: rows.length > LOG_ROWS_MAX ? rows.slice(rows.length - LOG_ROWS_MAX) : rows, next: log.next + 1 };
}

/** The newest running row of that file; a folder's files move a few at a time, so it need not be the last row. */
function runningRow(log: TransferLog, name: string, dir: Direction): number {
  for (let i = log.rows.length - 1; i >= 0; i--) {
    const row = log.rows[i];
    if (row.status === 'run' && row.name === name && row.dir === dir) return i;
  }
  return -1;
}

export function logProgress(log: TransferLog, p: { name: string; dir: Direction; done: number; total: number }): TransferLog {
  const i = runningRow(log, p.name, p.dir);
  if (i >= 0) {
    const row = log.rows[i];
    return { ...log, rows: [...log.rows.slice(0, i), { ...row, done: p.done, total: p.total }, ...log.rows.slice(i + 1)] };
  }
  return append(log, { name: p.name, dir: p.dir, done: p.done, total: p.total, status: 'run' });
}

export function logFileDone(
  log: TransferLog,
  d: { name: string; dir: Direction; size: number; ok: boolean; error?: string | null; note?: string },
): TransferLog {
  const status = d.ok ? 'ok' : 'err';
  const error = { ...(d.error ? { error: d.error } : {}), ...(d.note ? { note: d.note } : {}) };
  const i = runningRow(log, d.name, d.dir);
  if (i >= 0) {
    const row = log.rows[i];
    const total = row.total === 0 ? d.size : row.total;
    const ended: LogRow = { ...row, ...error, status, total, done: d.ok ? Math.max(row.done, total) : row.done };
    return { ...log, rows: [...log.rows.slice(0, i), ended, ...log.rows.slice(i + 1)] };
  }
  return append(log, { name: d.name, dir: d.dir, done: d.ok ? d.size : 0, total: d.size, status, ...error });
}
