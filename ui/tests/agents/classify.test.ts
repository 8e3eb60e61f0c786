import { describe, expect, it } from 'vitest';
import { classifyOutput, extractQuestionLine, stripEscapes } from '../../src/agents';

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
