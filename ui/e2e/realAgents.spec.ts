// The real `claude`, `codex` and `gemini` programs, each in a real local pane against its model
// service's stand-in on loopback, through a turn of streamed text and a turn with a shell command
// that waits for the user's leave: the pane's agent row must follow the agent as the user sees it,
// and the usage report and the session list must read what the agents wrote.
import type { Page } from '@playwright/test';
import { writeFileSync } from 'node:fs';
import { type AgentName, type AgentRig, startAgentRig } from './agentRig';
import { type PaneOutput, type RowMark, rowMarks, statesBetween, watchAgentRow, watchPaneOutput } from './agentTimeline';
import { expect, test, type Hosts } from './fixtures';
import { stdioCall, type Host } from './host';
import { englishWithoutWebgl } from './pageSetup';
import { AFTER_TOOL_TEXT, TEXT_PIECES, TEXT_PROMPT, TOOL_PROMPT, type Usage } from './standins/service';

interface AgentCase {
  agent: AgentName;
  /** The questions it asks before it takes a prompt, each answered by Enter on the choice it shows first. */
  firstScreens: { question: RegExp; chosen: RegExp }[];
  /** On screen once it takes a prompt. */
  ready: RegExp;
  /** Its permission question, blanks and all, as the row must show it. */
  question: string;
  quit: string;
}

const CASES: AgentCase[] = [
  {
    agent: 'claude',
    // Its home has answered them (see agentRig.ts).
    firstScreens: [],
    ready: /\? for shortcuts|manual mode on/,
    question: 'Do you want to proceed?',
    quit: '/exit',
  },
  { agent: 'codex', firstScreens: [], ready: /\? for shortcuts/, question: 'Would you like to run the following command?', quit: '/quit' },
  {
    agent: 'gemini',
    firstScreens: [{ question: /Do you trust the files in this folder\?/, chosen: /●\s*1\.\s*Trust\s*folder/ }],
    ready: /Type your message/,
    question: 'Allow execution of',
    quit: '/quit',
  },
];

const STREAMED = TEXT_PIECES.join('');
const TURN_MS = 30_000;

const screen = (page: Page) => page.locator('.pane-box .xterm-rows');
const row = (page: Page) => page.locator('.agv-row').first();

/** Opens a local shell from the empty window (the "S" key) and the agents view beside it, then puts the keyboard in the pane. */
async function openPaneWithAgentsView(page: Page, host: Host): Promise<void> {
  await page.goto(host.url);
  await expect(page.getByTestId('welcome')).toBeVisible({ timeout: 10_000 });
  await page.keyboard.press('s');
  await expect(page.locator('.pane-box .terminal-wrap[data-session-id]')).toHaveCount(1, { timeout: 15_000 });
  await page.locator('.tt-panel-toggle').click();
  await page.locator('.sess-views button', { hasText: 'Agents' }).click();
  await page.locator('.pane-box .xterm').click();
}

/**
 * Types a line and submits it once the agent shows it: codex and gemini take keys that come in a
 * burst as a paste, and an Enter within it as a new line of the prompt.
 */
async function typeLine(page: Page, text: string): Promise<number> {
  await page.keyboard.type(text);
  await expect(screen(page)).toContainText(text);
  const at = Date.now();
  await page.keyboard.press('Enter');
  return at;
}

/** Installs the agent-state hook the way a user does, from the palette, into the pane's shell. */
async function installHookFromPalette(page: Page): Promise<void> {
  // Inside a terminal Ctrl+K is the program's own; the shifted combo opens the palette.
  await page.keyboard.press('Control+Shift+K');
  await expect(page.locator('.palette-input')).toBeFocused();
  await page.keyboard.type('Install Claude hooks');
  await expect(page.locator('.palette-item').first().locator('.palette-label')).toContainText('Install Claude hooks');
  await page.keyboard.press('Enter');
  await expect(screen(page)).toContainText('[Quorvane] hooks installed', { timeout: 15_000 });
  await page.locator('.pane-box .xterm').click();
}

interface Moments {
  firstPrompt: number;
  toolPrompt: number;
  answer: number;
  quit: number;
}

/** The moments of each rig's session as they come, for the timeline of a test that fails halfway. */
const sessionMoments = new WeakMap<AgentRig, Partial<Moments>>();
function moments(rig: AgentRig): Partial<Moments> {
  if (!sessionMoments.has(rig)) sessionMoments.set(rig, {});
  return sessionMoments.get(rig)!;
}

/** One session through both turns, driven by the keyboard as a user would; `beforeAnswer` runs while the question waits. */
async function runSession(page: Page, rig: AgentRig, c: AgentCase, beforeAnswer = async () => {}): Promise<Moments> {
  const at = moments(rig);
  await typeLine(page, `cd '${rig.project}' && ${c.agent}`);
  for (const first of c.firstScreens) {
    await expect(screen(page)).toContainText(first.question, { timeout: TURN_MS });
    await expect(screen(page)).toContainText(first.chosen);
    await page.keyboard.press('Enter');
    await expect(screen(page)).not.toContainText(first.question, { timeout: TURN_MS });
  }
  await expect(screen(page)).toContainText(c.ready, { timeout: TURN_MS });
  // The process table is looked at every few seconds: a user sees the badge before typing.
  await expect(row(page).locator('.sess-ag')).toHaveText(c.agent, { timeout: TURN_MS });
  const firstPrompt = (at.firstPrompt = await typeLine(page, TEXT_PROMPT));
  await expect(screen(page)).toContainText(STREAMED, { timeout: TURN_MS });
  await expect(row(page).locator('.agv-state')).toHaveClass(/st-done/, { timeout: TURN_MS });

  const toolPrompt = (at.toolPrompt = await typeLine(page, TOOL_PROMPT));
  await expect(row(page).locator('.agv-state')).toHaveClass(/st-waiting/, { timeout: TURN_MS });
  await expect(screen(page)).toContainText(c.question);
  await beforeAnswer();
  const answer = (at.answer = Date.now());
  await page.keyboard.press('Enter');
  await expect(screen(page)).toContainText(AFTER_TOOL_TEXT, { timeout: TURN_MS });
  await expect(row(page).locator('.agv-state')).toHaveClass(/st-done/, { timeout: TURN_MS });
  const quit = (at.quit = await typeLine(page, c.quit));
  // Back at the shell once its prompt follows what the agent printed on leaving; it runs what is typed again.
  await expect
    .poll(async () => (await screen(page).textContent())?.trimEnd(), { timeout: TURN_MS })
    .toMatch(/resume[^]*[#$]$/i);
  await page.keyboard.type('echo rig-$((6*7))');
  await page.keyboard.press('Enter');
  await expect(screen(page)).toContainText('rig-42', { timeout: TURN_MS });
  return { firstPrompt, toolPrompt, answer, quit };
}

/** The row's sequence: the agent seen before any prompt, no "done" before the first, and then the turns. */
function expectRowSequence(marks: RowMark[], rig: AgentRig, c: AgentCase, at: Moments): void {
  const seen = marks.find((m) => m.agent === rig.agent);
  expect(seen, 'the agent badge shows').toBeDefined();
  expect(seen!.at, 'the agent is seen before the first prompt').toBeLessThan(at.firstPrompt);
  expect(statesBetween(marks, 0, at.firstPrompt), 'nothing is done before the first prompt').not.toContain('done');
  expect(statesBetween(marks, at.firstPrompt, at.toolPrompt)).toEqual(['working', 'done']);
  expect(statesBetween(marks, at.toolPrompt, at.answer)).toEqual(['working', 'waiting']);
  const asked = marks.filter((m) => m.at >= at.toolPrompt && m.at < at.answer && m.state === 'waiting');
  expect(asked.map((m) => m.ask).join('\n'), 'the question shows with its blanks').toContain(c.question);
  expect(statesBetween(marks, at.answer, at.quit)).toEqual(['working', 'done']);
  expect(statesBetween(marks, at.quit), 'the shell after the agent is not done').not.toContain('done');
}

const sum = (usage: Usage[]) =>
  usage.reduce((t, u) => ({ input: t.input + u.input, output: t.output + u.output, cacheRead: t.cacheRead + u.cacheRead }), {
    input: 0,
    output: 0,
    cacheRead: 0,
  });

/**
 * The usage report counts what the stand-in reported, every turn once: Claude's in the project
 * folder's figures, Codex's in its own (its logs are not split by folder). A back end of its own
 * reads it: the running one keeps the Codex figures its start-up look found for a while.
 */
async function expectUsage(rig: AgentRig): Promise<void> {
  expect(rig.service.usage).toHaveLength(3);
  const want = sum(rig.service.usage);
  type Totals = { input: number; output: number; cacheRead: number };
  await expect
    .poll(async () => {
      const report = (await stdioCall(rig.env, 'usage_report', { projects: [rig.project] })) as { codex: Totals; byProject: Totals[] };
      const p = rig.agent === 'codex' ? report.codex : report.byProject[0];
      return { input: p.input, output: p.output, cacheRead: p.cacheRead };
    }, { timeout: 10_000 })
    .toEqual(want);
}

/** The sessions view lists the session the agent wrote, under its first prompt, with its agent. */
async function expectSessionListed(page: Page, rig: AgentRig): Promise<void> {
  await page.locator('.sess-views button', { hasText: 'Sessions' }).click();
  // The list the panel loaded when it opened is less than a minute old: the user refreshes it.
  await page.locator('.sess-search button[title="Refresh"]').click();
  const item = page.locator('.sess-list .sess-item', { hasText: TEXT_PROMPT });
  await expect(item).toHaveCount(1, { timeout: 15_000 });
  await expect(item.locator(`.sess-ag.ag-${rig.agent}`)).toBeVisible();
}

async function attachTimeline(marks: RowMark[], output: PaneOutput, at: Partial<Moments>, rig: AgentRig): Promise<void> {
  const zero = marks[0]?.at ?? 0;
  const rel = (t: number) => t - zero;
  const path = test.info().outputPath('timeline.json');
  writeFileSync(
    path,
    JSON.stringify(
      {
        moments: Object.fromEntries(Object.entries(at).map(([k, v]) => [k, rel(v)])),
        row: marks.map((m) => ({ ...m, at: rel(m.at) })),
        hooks: output.hooks.map((h) => ({ ...h, at: rel(h.at) })),
        requests: rig.service.exchanges.map((e) => `${e.method} ${e.url} ${e.turn ?? ''}`),
        refused: rig.refused,
      },
      null,
      1,
    ),
  );
  await test.info().attach('timeline', { path, contentType: 'application/json' });
  const raw = test.info().outputPath('pane-output.raw');
  writeFileSync(raw, Buffer.concat(output.bytes));
  await test.info().attach('pane output', { path: raw, contentType: 'application/octet-stream' });
}

async function withAgent(page: Page, hosts: Hosts, c: AgentCase, body: (rig: AgentRig, host: Host, hooks: PaneOutput['hooks']) => Promise<Moments>): Promise<void> {
  test.setTimeout(150_000);
  const rig = await startAgentRig(c.agent);
  hosts.defer(() => rig.stop());
  await englishWithoutWebgl(page);
  await watchAgentRow(page);
  const output = watchPaneOutput(page);
  const host = await hosts.start([], rig.env);
  try {
    await body(rig, host, output.hooks);
    expect(rig.refused, 'the agent reaches nothing but its stand-in').toEqual([]);
  } finally {
    await attachTimeline(await rowMarks(page).catch(() => []), output, moments(rig), rig);
  }
}

for (const c of CASES) {
  test(`${c.agent} in a pane: seen, working, waiting with its question, working, done; its usage and session are read`, async ({ page, hosts }) => {
    await withAgent(page, hosts, c, async (rig, host, hooks) => {
      await openPaneWithAgentsView(page, host);
      const at = await runSession(page, rig, c);
      expectRowSequence(await rowMarks(page), rig, c, at);
      expect(hooks, 'no hook is installed').toEqual([]);
      // Gemini's own usage is not part of the report.
      if (c.agent !== 'gemini') await expectUsage(rig);
      await expectSessionListed(page, rig);
      return at;
    });
  });
}

test('claude with the hook installed from the palette: the hook messages move the row through the same sequence', async ({ page, hosts }) => {
  const c = CASES[0];
  await withAgent(page, hosts, c, async (rig, host, hooks) => {
    await openPaneWithAgentsView(page, host);
    await installHookFromPalette(page);
    // The agent sends its Notification some seconds after it draws the question.
    const at = await runSession(page, rig, c, () =>
      expect.poll(() => hooks.map((h) => h.state).includes('waiting'), { timeout: TURN_MS }).toBe(true),
    );
    expectRowSequence(await rowMarks(page), rig, c, at);
    // Prompt submitted, tool about to run, the question, the tool done, stopped: per turn.
    expect(statesBetween(hooks, at.firstPrompt, at.toolPrompt)).toEqual(['working', 'done']);
    expect(statesBetween(hooks, at.toolPrompt, at.quit)).toEqual(['working', 'waiting', 'working', 'done']);
    return at;
  });
});
