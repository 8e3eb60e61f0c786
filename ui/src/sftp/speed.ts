// The transfer speed shown while a batch runs: a rate measured at most every 250 ms, blended into
// the estimate so that one slow or fast moment does not make the number jump.

export const SPEED_SAMPLE_MS = 250;

export interface SpeedMeter {
  name: string | null;
  /** The last measurement point: its time in ms and the bytes done then. */
  at: number;
  done: number;
  /** Bytes per second; null until the first measurement. */
  estimate: number | null;
}

export const idleMeter: SpeedMeter = { name: null, at: 0, done: 0, estimate: null };

export function measureSpeed(meter: SpeedMeter, name: string, done: number, now: number): SpeedMeter {
  // A new file, or the same one started over: measure from here, keeping what is known of the speed.
  if (name !== meter.name || done < meter.done) return { name, at: now, done, estimate: meter.estimate };
  const elapsed = now - meter.at;
  if (elapsed <= SPEED_SAMPLE_MS) return meter;
  const rate = ((done - meter.done) * 1000) / elapsed;
  const estimate = meter.estimate === null ? rate : meter.estimate * 0.7 + rate * 0.3;
  return { name, at: now, done, estimate };
}
