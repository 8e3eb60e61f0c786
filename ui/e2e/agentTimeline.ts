// What the test watches of a pane running an agent: the agents view's row of it, as it changes
// (its presence, the agent badge, the state, the question it shows), and the agent-state hook
// messages that reach the page in the pane's output, each with the time it came.
import type { Page } from '@playwright/test';

export interface RowMark {
  at: number;
  /** The row exists once the pane has run an agent. */
  present: boolean;
  /** The agent badge: the program seen in the pane. */
  agent: string;
  state: string;
  /** The question line the row shows while the agent waits. */
  ask: string;
}

export interface HookMark {
  at: number;
  state: string;
}

declare global {
  interface Window {
    rigMarks?: RowMark[];
  }
}

/** Keeps a mark each time the first agents-view row changes; set up before the page loads. */
export async function watchAgentRow(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const marks: RowMark[] = [];
    window.rigMarks = marks;
    const snapshot = () => {
      const row = document.querySelector('.agv-row');
      const state = row?.querySelector('.agv-state')?.className.match(/\bst-(\w+)/)?.[1] ?? '';
      const mark = {
        at: Date.now(),
        present: row !== null,
        agent: row?.querySelector('.sess-ag')?.textContent ?? '',
        state,
        ask: row?.querySelector('.agv-ask')?.textContent ?? '',
      };
      const last = marks[marks.length - 1];
      if (!last || last.present !== mark.present || last.agent !== mark.agent || last.state !== mark.state || last.ask !== mark.ask) marks.push(mark);
    };
    new MutationObserver(snapshot).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  });
}

export const rowMarks = (page: Page): Promise<RowMark[]> => page.evaluate(() => window.rigMarks ?? []);

// eslint-disable-next-line no-control-regex
const HOOK_MESSAGE = /\x1b\]9999;quorvane;(\w+);/g;

export interface PaneOutput {
  /** The hook messages in it. */
  hooks: HookMark[];
  /** All of it, as the pane's terminal got it, for a failing test's report. */
  bytes: Buffer[];
}

/** Collects the output the back end sends the page. */
export function watchPaneOutput(page: Page): PaneOutput {
  const output: PaneOutput = { hooks: [], bytes: [] };
  page.on('websocket', (ws) =>
    ws.on('framereceived', ({ payload }) => {
      for (const [, b64] of String(payload).matchAll(/"b64":"([^"]*)"/g)) {
        const bytes = Buffer.from(b64, 'base64');
        output.bytes.push(bytes);
        for (const [, state] of bytes.toString('utf8').matchAll(HOOK_MESSAGE)) output.hooks.push({ at: Date.now(), state });
      }
    }),
  );
  return output;
}

/** The states that followed one another from `from` until `to`, each run of one state once. */
export function statesBetween(marks: { at: number; state: string }[], from: number, to = Infinity): string[] {
  const states: string[] = [];
  for (const m of marks) {
    if (m.at < from || m.at >= to || m.state === '') continue;
    if (states[states.length - 1] !== m.state) states.push(m.state);
  }
  return states;
}
