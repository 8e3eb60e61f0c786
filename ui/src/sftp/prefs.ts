// The window's remembered look, kept in the page's local storage. A value that cannot be read
// gives the default: a broken entry must never keep the window from opening.

const HIDDEN_KEY = 'quorvane.sftpHidden';

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // a full or closed storage only loses the remembered look
  }
}

export const readShowHidden = (): boolean => read(HIDDEN_KEY) === '1';
export const writeShowHidden = (shown: boolean): void => write(HIDDEN_KEY, shown ? '1' : '0');

const COLUMNS_KEY = 'quorvane.sftpCols';
const SPLIT_KEY = 'quorvane.sftpSplit';

export interface Columns {
  size: number;
  mtime: number;
}

export const defaultColumns: Columns = { size: 64, mtime: 112 };
export const COLUMN_MIN_PX = 48;
export const COLUMN_MAX_PX = 240;
export const SPLIT_DEFAULT_PCT = 50;
export const SPLIT_MIN_PCT = 25;
export const SPLIT_MAX_PCT = 75;

const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function parseColumns(text: string | null): Columns {
  try {
    const v = JSON.parse(text ?? '') as Partial<Record<keyof Columns, unknown>> | null;
    if (v && isNumber(v.size) && isNumber(v.mtime)) return { size: v.size, mtime: v.mtime };
  } catch {
    // not JSON: the defaults
  }
  return defaultColumns;
}

export function parseSplit(text: string | null): number {
  const v = Number.parseFloat(text ?? '');
  return Number.isFinite(v) && v >= SPLIT_MIN_PCT && v <= SPLIT_MAX_PCT ? v : SPLIT_DEFAULT_PCT;
}

export const readColumns = (): Columns => parseColumns(read(COLUMNS_KEY));
export const writeColumns = (c: Columns): void => write(COLUMNS_KEY, JSON.stringify(c));
export const readSplit = (): number => parseSplit(read(SPLIT_KEY));
export const writeSplit = (pct: number): void => write(SPLIT_KEY, String(pct));

/** A column's width after its handle moved from `pressX` to `x`: moving left widens it. */
export const columnWidth = (atPress: number, pressX: number, x: number): number =>
  clamp(atPress + (pressX - x), COLUMN_MIN_PX, COLUMN_MAX_PX);

/** The local pane's share in percent, one decimal, of a box from `left` spanning `width`. */
export const splitShare = (x: number, left: number, width: number): number =>
  clamp(Math.round(((x - left) / width) * 1000) / 10, SPLIT_MIN_PCT, SPLIT_MAX_PCT);
