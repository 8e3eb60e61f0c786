import { vi } from 'vitest';
import { createAppStore } from '../../src/store';

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

/** A store over a scripted back end that records every command it is sent. */
export function makeStore(answers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const calls: Call[] = [];
  const forgotten: string[] = [];
  let clock = 1000;
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown>) => {
    calls.push({ cmd, args });
    const answer = answers[cmd];
    if (!answer) return null;
    return answer(args);
  });
  const store = createAppStore({
    invoke,
    forgetPromptSubmit: (id) => forgotten.push(id),
    now: () => clock,
  });
  return {
    store,
    invoke,
    calls,
    forgotten,
    named: (cmd: string) => calls.filter((c) => c.cmd === cmd),
    setClock: (t: number) => {
      clock = t;
    },
  };
}

export const flush = () => new Promise<void>((r) => setTimeout(r, 0));
