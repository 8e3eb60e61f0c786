import { describe, expect, it } from 'vitest';
import { classifyOutput, extractQuestionLine, stripEscapes } from '../../src/agents';
import { readScreen } from '../../src/agents/classify';
import { drawn } from './drawn';

const classify = (chunk: string, recent = stripEscapes(chunk)) => classifyOutput(chunk, recent);
const braille = (n: number) => '\u2839'.repeat(n);

describe('classifyOutput', () => {
  it.each([
    ['a star spinner glyph', '\u2736 Pondering', { working: true, spinner: true, reason: 'spinner' }],
    ['the last star glyph', 'x \u273E y', { working: true, spinner: true, reason: 'spinner' }],
    ['one braille dot', `${braille(1)} Loading`, { working: true, spinner: true, reason: 'spinner' }],
    ['four braille characters', braille(4), { working: true, spinner: true, reason: 'spinner' }],
    ['five braille characters (art)', braille(5), { working: false, spinner: false, reason: '' }],
    ['200 braille characters (art)', braille(200), { working: false, spinner: false, reason: '' }],
    ['a blank braille cell is no spinner', '\u2800', { working: false, spinner: false, reason: '' }],
    ['esc to interrupt', '(12s · esc to interrupt)', { working: true, strong: true, reason: 'agent-cue' }],
    ['token counter', '↑ 1.2k tokens', { working: true, strong: true, reason: 'agent-cue' }],
    ['tokens with a dot', '340 tokens · 3s', { working: true, strong: true, reason: 'agent-cue' }],
    ['compacting, any case', 'Compacting conversation', { working: true, strong: true, reason: 'agent-cue' }],
    ['thinking with an ellipsis', 'Thinking…', { working: true, strong: true, reason: 'agent-cue' }],
    ['a cue spelt without blanks', 'esc  to\tinterrupt', { working: true, strong: true, reason: 'agent-cue' }],
    ['plain shell output', 'total 12\ndrwxr-xr-x 2 me me', { working: false, strong: false, waiting: false, reason: '' }],
  ])('%s', (_name, chunk, expected) => {
    expect(classify(chunk)).toMatchObject(expected);
  });

  it.each([
    ['Do you want to proceed?'],
    ['Do you want to make this edit to app.ts?'],
    ['Allow this command to run'],
    ['❯ 1. Yes'],
    ['  2) No, and tell me what to do'],
    ['Overwrite existing file (y/n)'],
    ['Continue? [Y/n]'],
    ['Delete everything (yes/no)'],
    ['Press Enter to continue'],
    ['Do you trust the files in this folder? Do you trust this folder'],
    ['Are you sure you want to continue?   '],
    ['overwrite? '],
    ['Claude is waiting for your input'],
    ['Confirm?'],
    // Words placed by cursor moves arrive without blanks once the moves are stripped.
    ['Do\x1b[1Cyou\x1b[1Cwant\x1b[1Cto\x1b[1Cproceed'],
    ['Press\x1b[1CEnter\x1b[1Cto\x1b[1Cconfirm'],
  ])('a question prompt is waiting: %j', (line) => {
    expect(classify(line)).toMatchObject({ waiting: true, working: false, reason: 'prompt' });
  });

  it('a numbered choice counts only at the start of a line', () => {
    expect(classify('Read step 1. Yes it works').waiting).toBe(false);
  });

  it('activity in the chunk outweighs a prompt on screen', () => {
    const c = classifyOutput('\u2736', 'Do you want to proceed?\n\u2736');
    expect(c).toMatchObject({ working: true, waiting: false, reason: 'spinner' });
  });

  it('a cue split by cursor moves marks an agent without counting as activity', () => {
    const chunk = 'esc\x1b[1Cto\x1b[1Cinterrupt';
    const c = classifyOutput(chunk, stripEscapes(chunk));
    expect(c).toMatchObject({ strong: true, working: false, spinner: false, reason: '' });
  });

  it.each([
    ['a spinner glyph in a window title', '\x1b]0;\u2733 Claude Code\x07', { working: false, spinner: false, reason: '' }],
    ['the title ended by ST', '\x1b]2;\u2839 codex\x1b\\', { working: false, spinner: false, reason: '' }],
    ['a drawn glyph beside a title', '\x1b]0;Claude Code\x07\x1b[5;1H\u2736', { working: true, spinner: true, reason: 'spinner' }],
  ])('decides from what is drawn: %s', (_name, chunk, expected) => {
    expect(classify(chunk)).toMatchObject(expected);
  });

  it.each([
    ['no picture on screen', 'Thinking', true],
    ['a picture of braille on screen', `${braille(30)}\n${braille(30)}\n  Welcome`, false],
  ])('a few braille cells redrawn with %s: spinner %s', (_name, screen, spinner) => {
    expect(classifyOutput('\x1b[3;7H\u2819\u281a', '', () => screen).spinner).toBe(spinner);
  });

  it('a cue earlier in the recent text still marks an agent', () => {
    expect(classifyOutput('plain', 'esc to interrupt\nplain')).toMatchObject({ strong: true, working: false });
  });
});

describe('stripEscapes', () => {
  it.each([
    ['colours', '\x1b[1;32mgreen\x1b[0m', 'green'],
    ['private modes and intermediates', '\x1b[?2004h\x1b[2 qtext', 'text'],
    ['OSC ended by BEL', '\x1b]0;title\x07after', 'after'],
    ['OSC ended by ST', '\x1b]7;file:///tmp\x1b\\after', 'after'],
    ['two-character escapes', '\x1bMup\x1bDdown\x1b_x', 'updownx'],
    ['escapes before characters outside that range stay', '\x1b7saved', '\x1b7saved'],
    ['a lone escape before a character outside the range stays', '\x1b[', '\x1b['],
    ['plain text', 'no escapes here', 'no escapes here'],
  ])('%s', (_name, input, expected) => {
    expect(stripEscapes(input)).toBe(expected);
  });
});

describe('extractQuestionLine', () => {
  it.each([
    ['the question of a permission box', '╭──────╮\n│ Do you want to proceed? │\n│ ❯ 1. Yes │\n│   2. No  │\n╰──────╯', 'Do you want to proceed?'],
    ['a question beats a lower plain line', 'Should I go on? more text\n> 1. Yes\nsome footer', 'Should I go on?'],
    ['a known prompt with a mark wins over a lower plain question', 'Do you want to overwrite it? (y)\nwhat now ?', 'Do you want to overwrite it?'],
    ['a known prompt without a mark', 'Press Enter to continue\nfooter line', 'Press Enter to continue'],
    ['the lowest readable line otherwise', 'first line\nsecond line\n   \n──', 'second line'],
    ['Korean text counts as readable', '계속할까요?\n', '계속할까요?'],
    ['short and symbol-only lines are skipped', 'Real line here\n12\n!!!!', 'Real line here'],
    ['nothing readable', '────\n  \n', ''],
  ])('%s', (_name, screen, expected) => {
    expect(extractQuestionLine(screen)).toBe(expected);
  });

  it('cuts a long line to 140 characters', () => {
    expect(extractQuestionLine('x'.repeat(300))).toHaveLength(140);
  });
});

// Screens as the agents draw them: words placed by cursor moves, partial redraws over what was
// there, boxes and markers, rendered by a real terminal view.
describe('the drawn screen', () => {
  const CLAUDE_AUTO =
    '\x1b[2J\x1b[H' +
    '\x1b[3;3HMake\x1b[3;8Hauto\x1b[3;13Hmode\x1b[3;18Hyour\x1b[3;23Hdefault\x1b[3;31Hpermission\x1b[3;42Hmode?' +
    '\x1b[5;3HAuto\x1b[5;8Hmode\x1b[5;13Hlets\x1b[5;18HClaude\x1b[5;25Hhandle\x1b[5;32Hpermission\x1b[5;43Hprompts' +
    '\x1b[7;3H\u276f Yes, set auto mode as my default\x1b[8;5HNo, keep manual mode' +
    '\x1b[10;3Henter\x1b[10;9Hto\x1b[10;12Hconfirm\x1b[10;20H\u00b7\x1b[10;22Hesc\x1b[10;26Hto\x1b[10;29Hdecline';
  const CLAUDE_TRUST =
    '\r\n\x1b[2GQuick\x1b[8Gsafety\x1b[15Gcheck:\x1b[22GIs\x1b[25Gthis\x1b[30Ga\x1b[32Gproject\x1b[40Gyou' +
    '\x1b[44Gcreated\x1b[52Gor\x1b[55Gone\x1b[59Gyou\x1b[63Gtrust?\x1b[70G(Like\x1b[76Gyour\x1b[81Gown\r\n\r\n' +
    '\x1b[2G\u276f\x1b[4GNo,\x1b[8Gexit\r\n\x1b[4GYes,\x1b[9GI\x1b[11Gtrust\x1b[17Gthis\x1b[22Gfolder\r\n';
  const box = (lines: string[]) =>
    ['\u256d' + '\u2500'.repeat(50) + '\u256e', ...lines.map((l) => `\u2502 ${l.padEnd(48)} \u2502`), '\u2570' + '\u2500'.repeat(50) + '\u256f'].join('\r\n');
  const GEMINI_TRUST = box(['Do you trust the files in this folder?', '', '\u25cf 1. Trust folder (project)', '  2. Trust parent folder (work)', "  3. Don't trust"]);
  const GEMINI_SHELL = box(['? Shell ls -la', '', 'Allow execution of [Shell]?', '', '\u25cf 1. Allow once', '  2. Allow for this session', '  3. No, suggest changes (esc)']);
  const CODEX_RUN =
    '\x1b[?1049h\x1b[H\x1b[2J\x1b[4;3HWould you like to run the following command?\x1b[6;3H$ touch made.txt' +
    '\x1b[8;1H\u203a 1. Yes, proceed (y)\x1b[9;3H2. Yes, and don\'t ask again for this command (p)' +
    '\x1b[10;3H3. No, and tell Codex what to do differently (esc)\x1b[12;3HPress enter to confirm or esc to cancel';
  // Only the characters that change are drawn again: "cancel" becomes "confirm" in place.
  const REDRAWN = 'Press enter to cancel\x1b[1;16Hconf\x1b[1;20Hirm';

  it.each([
    ['Claude: make auto mode the default', CLAUDE_AUTO, 'Make auto mode your default permission mode?'],
    ['Claude: trust the folder', CLAUDE_TRUST, 'Quick safety check: Is this a project you created or one you trust?'],
    ['Gemini: trust the files', GEMINI_TRUST, 'Do you trust the files in this folder?'],
    ['Gemini: run a shell command', GEMINI_SHELL, 'Allow execution of [Shell]?'],
    ['Codex: run a command', CODEX_RUN, 'Would you like to run the following command?'],
    ['a partial redraw', REDRAWN, 'Press enter to confirm'],
  ])('%s is a question', async (_name, output, line) => {
    const screen = await drawn(output, 100);
    expect(readScreen(screen).question).toBe(true);
    expect(extractQuestionLine(screen.rows.join('\n'))).toBe(line);
  });

  it.each([
    ['a question cleared and drawn over', `${GEMINI_SHELL}\x1b[2J\x1b[H\u2713 Shell ls -la\r\n  total 0`],
    ['a question the user answered, its box erased line by line', `${CODEX_RUN}\x1b[H${'\x1b[2K\x1b[1B'.repeat(12)}\x1b[1;1H\u2714 You approved codex to run touch made.txt`],
    ['a numbered list in plain output', 'Steps:\r\n 1. Install it\r\n 2. Build it'],
  ])('%s is no question', async (_name, output) => {
    expect(readScreen(await drawn(output)).question).toBe(false);
  });

  it('a numbered choice up in the conversation, the input box below it, is no question', async () => {
    const answer = ['\u25cf Two ways:', ' 1. Yes, keep the cache', ' 2. No, drop it', ...Array.from({ length: 18 }, (_, i) => `   detail ${i}`)];
    const screen = await drawn(`${answer.join('\r\n')}\r\n\u2500\u2500\u2500\r\n\u276f \r\n  ? for shortcuts`, 60, 30);
    expect(readScreen(screen).question).toBe(false);
  });

  it.each([
    ['Claude\'s input box, its footer under the cursor', '\u276f \x1b[s\r\n\u2500\u2500\u2500\r\n  ? for shortcuts\x1b[u', true],
    ['Gemini\'s input box', '\u2502 > \x1b[s\r\n  gemini-2.5-pro (98% context left)\x1b[u', true],
    ['a shell prompt under what an agent left', '  ? for shortcuts\r\nResume this session with:\r\nclaude --resume 6f3\r\n$ ', false],
  ])('%s: agent input %s', async (_name, output, open) => {
    expect(readScreen(await drawn(output)).agentInput).toBe(open);
  });
});
