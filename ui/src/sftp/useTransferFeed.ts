// What the back end reports of this window's transfers: the file under way, the speed, and the log.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { listen } from '../bridge';
import { idleMeter, measureSpeed } from './speed';
import { emptyLog, logFileDone, logProgress, type Direction } from './transferLog';

export interface Progress {
  name: string;
  dir: Direction;
  done: number;
  total: number;
  /** The file's place within a folder being sent, and the folder's file count. */
  index: number;
  count: number;
}

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const text = (v: unknown) => (typeof v === 'string' ? v : '');
const direction = (v: unknown): Direction => (v === 'down' ? 'down' : 'up');

/** `connection` is the window's connection id: other windows' transfers are none of its business. */
export function useTransferFeed(connection: RefObject<string | null>) {
  const [progress, setProgress] = useState<Progress | null>(null);
  const [speed, setSpeed] = useState(0);
  const [log, setLog] = useState(emptyLog);
  const meter = useRef(idleMeter);

  useEffect(() => {
    const offProgress = listen('sftp-progress', (payload) => {
      const p = (payload ?? {}) as Record<string, unknown>;
      if (p.id !== connection.current) return;
      const now: Progress = { name: text(p.name), dir: direction(p.dir), done: num(p.done), total: num(p.total), index: num(p.index), count: num(p.count) };
      setProgress(now);
      const before = meter.current;
      meter.current = measureSpeed(before, now.name, now.done, Date.now());
      if (meter.current.estimate !== null && meter.current.estimate !== before.estimate) setSpeed(meter.current.estimate);
      setLog((l) => logProgress(l, now));
    });
    const offDone = listen('sftp-file-done', (payload) => {
      const d = (payload ?? {}) as Record<string, unknown>;
      if (d.id !== connection.current) return;
      setLog((l) => logFileDone(l, { name: text(d.name), dir: direction(d.dir), size: num(d.size), ok: d.ok === true, error: text(d.error), note: text(d.note) }));
    });
    return () => {
      offProgress();
      offDone();
    };
  }, [connection]);

  /** A batch has ended: nothing is under way and the next batch measures its speed afresh. */
  const endBatch = useCallback(() => {
    setProgress(null);
    setSpeed(0);
    meter.current = idleMeter;
  }, []);
  const clearLog = useCallback(() => setLog((l) => ({ rows: [], next: l.next })), []);

  return { progress, speed, log, endBatch, clearLog };
}
