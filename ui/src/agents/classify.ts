// Reading an agent's state from what it prints and what the screen shows: spinner glyphs, its
// status phrases and the question prompts it draws. Agents redraw only the characters that change
// and place words with cursor moves, so the stream is tried with blanks removed and the drawn
// screen is read as well.

export interface Classification {
  working: boolean;
  waiting: boolean;
  strong: boolean;
  spinner: boolean;
  reason: '' | 'agent-cue' | 'spinner' | 'prompt';
}

// A control sequence, an operating-system command, or a two-character escape, in one pass.
// eslint-disable-next-line no-control-regex
const ESCAPES = /\x1b\[[\d;?]*[\x20-\x2f]*[\x40-\x7e]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|\x1b[\x40-\x5a\x5c-\x5f]/g;

export function stripEscapes(text: string): string {
  return text.replace(ESCAPES, '');
}

// Operating-system commands carry window titles, links and the like: none of it is drawn, so a
// spinner glyph in a title (`\x1b]0;✳ Claude Code\x07`) is not one the user sees.
// eslint-disable-next-line no-control-regex
const STRINGS = /\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)/g;

/** The text with every white-space character except the line feed removed. */
export function despace(text: string): string {
  return text.replace(/[^\S\n]/g, '');
}

const SPINNER_GLYPHS = /[\u2722\u2733\u2734\u2736\u2737\u2738\u273B\u273D\u273E]/;
const BRAILLE_FIRST = 0x2801;
const BRAILLE_LAST = 0x28ff;
// More braille than this in one chunk is a drawing, not a spinner.
const BRAILLE_SPINNER_MAX = 4;

function brailleCount(text: string, max: number): number {
  let braille = 0;
  for (let i = 0; i < text.length && braille <= max; i++) {
    const c = text.charCodeAt(i);
    if (c >= BRAILLE_FIRST && c <= BRAILLE_LAST) braille++;
  }
  return braille;
}

// A picture drawn in braille (an agent's animated logo) changes a few of its cells at a time, each
// change as small as a spinner's: a screen holding such a picture makes braille no spinner.
function hasSpinner(chunk: string, screen: () => string): boolean {
  if (SPINNER_GLYPHS.test(chunk)) return true;
  const braille = brailleCount(chunk, BRAILLE_SPINNER_MAX);
  return braille > 0 && braille <= BRAILLE_SPINNER_MAX && !holdsBrailleArt(screen());
}

function holdsBrailleArt(screen: string): boolean {
  return screen.split('\n').some((row) => brailleCount(row, BRAILLE_SPINNER_MAX) > BRAILLE_SPINNER_MAX);
}

// A cue matches with blanks anywhere inside it, the way the despaced prompts below do, but without
// a blank-free copy of every chunk first.
const BLANKS = '[^\\S\\n]*';
const acrossBlanks = (word: string) => [...word].join(BLANKS);
const AGENT_CUE = new RegExp(
  [
    acrossBlanks('esctointerrupt'),
    `↑\\s*(?:[\\d.]${BLANKS})+(?:k${BLANKS})?\\s*${acrossBlanks('tokens')}`,
    `\\b${acrossBlanks('tokens')}\\s*·`,
    acrossBlanks('compacting'),
    acrossBlanks('thinking…'),
  ].join('|'),
  'i',
);

const PROMPTS: RegExp[] = [
  /do you want to (proceed|continue|apply|allow|make|create|run)/i,
  /make this edit/i,
  /allow this (command|tool|edit)/i,
  /❯\s*\d[.)]/,
  /^[ \t]*❯?[ \t]*\d[.)][ \t]*(yes|no|allow|deny|approve|reject|don'?t)\b/im,
  /\(y\/n\)/i,
  /\[y\/n\]/i,
  /\(yes\/no\)/i,
  /press enter to (continue|confirm)/i,
  /enter to confirm/i,
  /do you trust (this|the) (folder|directory)/i,
  /trust this folder/i,
  /continue\?\s*$/im,
  /overwrite\?/i,
  /proceed\?/i,
  /waiting for your input/i,
  /confirm\?/i,
  // The agents' own questions as they draw them today.
  /your default permission mode\?/i,
  /is this a project you created or one you trust/i,
  /do you trust the (files|contents) (in|of) this (folder|directory)/i,
  /allow execution of\b/i,
  /would you like to (run|make|apply|allow|grant)\b/i,
  // A numbered choice marked as selected, inside a box or not: "│ ● 1. Allow once", "› 1. Yes".
  /^[ \t│┃]*[●›][ \t]*\d[.)][ \t]*\S/m,
];

// A pattern that names a blank inside a bracket expression, or escapes one, cannot simply
// lose its blanks.
const NEEDS_BLANKS = /\[[^\]]* [^\]]*\]|\\ /;

// Each list as one pattern, so the recent output is scanned twice rather than once a pattern. Only
// anchored patterns use the multi-line flag and none is changed by ignoring case, so the union of
// the flags matches what each pattern matched alone.
const anyOf = (patterns: RegExp[]) => new RegExp(patterns.map((p) => `(?:${p.source})`).join('|'), 'im');
const PROMPT = anyOf(PROMPTS);
const PROMPT_DESPACED = anyOf(
  PROMPTS.filter((p) => !NEEDS_BLANKS.test(p.source)).map((p) => new RegExp(p.source.replace(/ /g, ''), p.flags)),
);

const noScreen = () => '';

/**
 * `recent` is the stripped recent output, the chunk's own text already at its end; `screen` reads
 * the drawn screen with the chunk in it, only when the chunk's braille needs it.
 */
export function classifyOutput(raw: string, recent: string, screen: () => string = noScreen): Classification {
  const chunk = raw.replace(STRINGS, '');
  const spinner = hasSpinner(chunk, screen);
  const strongChunk = AGENT_CUE.test(chunk);
  const strong = strongChunk || AGENT_CUE.test(recent);
  const working = spinner || strongChunk;
  const waiting =
    !working && (PROMPT.test(recent) || PROMPT_DESPACED.test(despace(recent)));
  const reason = strongChunk ? 'agent-cue' : spinner ? 'spinner' : waiting ? 'prompt' : '';
  return { working, waiting, strong, spinner, reason };
}

// Signs on the screen, at the cursor's row or below it, that an agent's input area is open: its
// footer hints and input box. A shell prompt back below them means the agent has left.
const AGENT_INPUT = new RegExp(
  [
    '\\? for shortcuts',
    'shift\\+tab to cycle',
    'esc to (interrupt|cancel)',
    'type your message or @',
    '\\d+% context left',
  ].join('|'),
  'i',
);

export interface Screen {
  /** One text per row of the screen, trailing blanks trimmed. */
  rows: string[];
  /** The cursor's row on the screen. */
  cursorRow: number;
}

export interface ScreenReading {
  question: boolean;
  working: boolean;
  agentInput: boolean;
}

// The agents show how to stop them for as long as they work, on a status line they redraw only
// where it changes (a counter of seconds), so the chunks rarely carry the words again.
const WORKING_LINE = /esc to (interrupt|cancel)\b/i;

// An agent asks in the last rows it draws, its choices and hints under the question; what is
// higher up is the conversation, where a numbered list or a quoted question is no question.
const QUESTION_ROWS = 16;

function lastRows(rows: string[], n: number): string {
  let end = rows.length;
  while (end > 0 && rows[end - 1].trim() === '') end--;
  return rows.slice(Math.max(0, end - n), end).join('\n');
}

/** What the drawn screen shows: a question the agent asks, its status line of work, its input area. */
export function readScreen(screen: Screen): ScreenReading {
  const text = screen.rows.join('\n');
  return {
    question: PROMPT.test(lastRows(screen.rows, QUESTION_ROWS)),
    working: WORKING_LINE.test(text),
    agentInput: AGENT_INPUT.test(screen.rows.slice(Math.max(0, screen.cursorRow)).join('\n')),
  };
}

// What an agent prints as it ends: how to resume the session, or its farewell; or a full-screen
// agent leaving the alternate screen.
const AGENT_EXIT = /(?:claude|gemini)\s*--resume|codex\s*resume|agent\s*powering\s*down/i;
// eslint-disable-next-line no-control-regex
const ALTERNATE_SCREEN_LEFT = /\x1b\[\?(?:1049|1047|47)l/;

/** Whether output says the agent has just ended. */
export function agentLeft(chunk: string): boolean {
  return ALTERNATE_SCREEN_LEFT.test(chunk) || AGENT_EXIT.test(stripEscapes(chunk));
}

/** Longer than this, an unended operating-system command is no title but broken output. */
export const UNFINISHED_STRING_MAX = 4096;

/** The text split before an operating-system command it starts but does not end. */
export function splitUnfinishedString(text: string): [string, string] {
  if (text.endsWith('\x1b')) return [text.slice(0, -1), '\x1b'];
  const start = text.lastIndexOf('\x1b]');
  if (start < 0 || text.length - start > UNFINISHED_STRING_MAX) return [text, ''];
  const rest = text.slice(start + 2);
  if (rest.includes('\x07') || rest.includes('\x1b\\')) return [text, ''];
  return [text.slice(0, start), text.slice(start)];
}
