// Sessions of the real agents, their output recorded raw at 100 × 30 between the user's keys, played
// back through a real terminal view into a pane's tracker in reads as a PTY gives them, the keys
// typed where the user typed them. The recording keeps no times: a tick looks at the screen after
// every read, and the state is decided as the tick does.
import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';
import type { AgentState } from '../../src/model';
import { extractQuestionLine } from '../../src/agents/question';
import { AgentTracker, DONE_QUIET_MS, decideState, screenText, trackKeystroke, trackOutput, trackScreen } from '../../src/agents/tracker';
import { DrawnView } from './drawn';

const READ_BYTES = 1024;
// Time between two reads of output, and the wait after a part of the session for what follows it.
const READ_GAP_MS = 20;
const LOOK_AFTER_MS = 1500;

type Step =
  /** The recorded output of a part of the session, from where `from` occurs in it to where `until` does. */
  | { out: string; from?: string; until?: string }
  /** Typed input and whether it gives the agent a prompt. */
  | { key: string; prompt: boolean }
  /** The state a tick now decides, and the question line while one is asked. */
  | { want: AgentState; line?: string }
  | { quiet: true };

const recording = (name: string) => readFileSync(new URL(`./recordings/${name}.raw`, import.meta.url)).toString('latin1');

function part(name: string, from?: string, until?: string): Uint8Array {
  let text = recording(name);
  if (from !== undefined) text = text.slice(text.indexOf(from));
  if (until !== undefined) text = text.slice(0, text.indexOf(until));
  return Uint8Array.from(text, (c) => c.charCodeAt(0));
}

// A program that draws in frames writes each frame at once, and a read gets one frame, or a PTY's
// worth of a longer one.
const FRAME_END = '\x1b[?2026l';

function* reads(bytes: Uint8Array): Generator<Uint8Array> {
  const text = Array.from(bytes, (b) => String.fromCharCode(b)).join('');
  for (let at = 0; at < bytes.length; ) {
    const frameEnd = text.indexOf(FRAME_END, at);
    const end = Math.min(frameEnd < 0 ? bytes.length : frameEnd + FRAME_END.length, at + READ_BYTES);
    yield bytes.subarray(at, end);
    at = end;
  }
}

let view: DrawnView | null = null;
afterEach(() => {
  view?.dispose();
  view = null;
});

async function play(steps: Step[]): Promise<void> {
  view = new DrawnView(100, 30);
  const v = view;
  const t = new AgentTracker();
  let now = 1_000_000;
  let submit = 0;
  for (const [i, step] of steps.entries()) {
    const where = `step ${i}: ${JSON.stringify(step).slice(0, 60)}`;
    if ('out' in step) {
      for (const read of reads(part(step.out, step.from, step.until))) {
        await v.write(read);
        now += READ_GAP_MS;
        trackOutput(t, read, now, () => v.screen());
        trackScreen(t, v.screen(), now);
      }
      now += LOOK_AFTER_MS;
    } else if ('key' in step) {
      now += READ_GAP_MS;
      const prompt = trackKeystroke(t, step.key, now, step.key.includes('\r') ? v.screen() : null);
      expect(prompt, where).toBe(step.prompt);
      if (prompt) submit = now;
    } else if ('quiet' in step) {
      now += DONE_QUIET_MS + LOOK_AFTER_MS;
    } else {
      expect(decideState(t, now, submit), where).toBe(step.want);
      if (step.line !== undefined) expect(extractQuestionLine(screenText(v.screen())), where).toBe(step.line);
    }
  }
}

describe('real sessions played back', () => {
  it('claude: trust and mode questions before the first prompt, a turn, a permission, the exit', async () => {
    // The submitted prompt is drawn again above the working agent.
    const submitted = '\x1b[H\r\x1b[6B';
    await play([
      { out: 'claude-start' },
      { want: 'waiting', line: 'Quick safety check: Is this a project you created or one you trust?' },
      { key: '\x1b[B', prompt: false },
      { key: '\r', prompt: false },
      { out: 'claude-trust-accept' },
      { want: 'waiting', line: 'Make auto mode your default permission mode?' },
      { key: '\x1b', prompt: false },
      { out: 'claude-first-prompt', until: submitted },
      { quiet: true },
      { want: 'idle' },
      { key: '\r', prompt: true },
      { out: 'claude-first-prompt', from: submitted },
      { want: 'working' },
      { quiet: true },
      { want: 'done' },
      { key: 'rig-tool: make the file\r', prompt: true },
      { out: 'claude-tool-prompt' },
      { want: 'waiting', line: 'Do you want to proceed?' },
      { key: '\r', prompt: false },
      { out: 'claude-permission-answer' },
      { want: 'working' },
      { quiet: true },
      { want: 'done' },
      { key: '/exit\r', prompt: true },
      { out: 'claude-exit' },
      { quiet: true },
      { want: 'idle' },
    ]);
  });

  it('codex: its animated logo before the first prompt, a turn, a permission, the exit', async () => {
    await play([
      { out: 'codex-start' },
      { want: 'idle' },
      { out: 'codex-trust-accept' },
      { quiet: true },
      { want: 'idle' },
      { key: 'rig-text: say hello\r', prompt: true },
      { out: 'codex-first-prompt' },
      { want: 'working' },
      { quiet: true },
      { want: 'done' },
      { key: 'rig-tool: make the file\r', prompt: true },
      { out: 'codex-tool-prompt' },
      { want: 'waiting', line: 'Would you like to run the following command?' },
      { key: '\r', prompt: false },
      { out: 'codex-permission-answer' },
      { quiet: true },
      { want: 'done' },
      { key: '/quit\r', prompt: true },
      { out: 'codex-exit' },
      { quiet: true },
      { want: 'idle' },
    ]);
  });

  it('gemini: the trust question, a turn, a permission drawn in a box, the exit', async () => {
    await play([
      { out: 'gemini-start' },
      { want: 'waiting', line: 'Do you trust the files in this folder?' },
      { key: '\r', prompt: false },
      { out: 'gemini-trust-accept' },
      { quiet: true },
      { want: 'idle' },
      { key: 'rig-text: say hello\r', prompt: true },
      { out: 'gemini-first-prompt' },
      { want: 'working' },
      { quiet: true },
      { want: 'done' },
      { key: 'rig-tool: make the file\r', prompt: true },
      { out: 'gemini-tool-prompt' },
      { want: 'waiting', line: 'Allow execution of [Shell]?' },
      { key: '\r', prompt: false },
      { out: 'gemini-permission-answer' },
      { want: 'working' },
      { quiet: true },
      { want: 'done' },
      { key: '/quit\r', prompt: true },
      { out: 'gemini-exit' },
      { quiet: true },
      { want: 'idle' },
    ]);
  });
});
