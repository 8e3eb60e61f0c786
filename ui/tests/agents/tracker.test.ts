import { describe, expect, it } from 'vitest';
import { AgentTracker, READ_TAIL_BYTES, trackOutput } from '../../src/agents/tracker';

const bytes = (text: string) => new TextEncoder().encode(text);
/** Exactly `n` bytes (n ≥ 3) of colour resets, which leave nothing once escapes are stripped. */
const resets = (n: number) => '\x1b[m'.repeat(Math.floor(n / 3) - 1) + ['\x1b[m', '\x1b[0m', '\x1b[00m'][n % 3];

describe('trackOutput on a chunk longer than what is read of it', () => {
  it('reads from a whole character and still sees the spinner at its end', () => {
    const t = new AgentTracker();
    const end = '\u2736 Pondering';
    // The first byte read is the second of the last 'é'.
    const chunk = bytes('é'.repeat(10) + resets(READ_TAIL_BYTES - bytes(end).length - 1) + end);
    trackOutput(t, chunk, 5);
    expect(t.lastActivity).toBe(5);
    expect(t.recent).toBe(end);
  });

  it('leaves no half character of the chunk before in what it reads', () => {
    const t = new AgentTracker();
    trackOutput(t, bytes('\u2736').subarray(0, 2), 1);
    trackOutput(t, bytes('y'.repeat(100) + resets(READ_TAIL_BYTES - 4) + 'done'), 2);
    expect(t.recent).toBe('done');
  });
});
