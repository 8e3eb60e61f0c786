// Reading an agent's state from what it prints: spinner glyphs, its status phrases and the
// question prompts it shows, each also tried with blanks removed, because full-screen agents
// often place words with cursor moves instead of spaces.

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

/** The text with every white-space character except the line feed removed. */
export function despace(text: string): string {
  return text.replace(/[^\S\n]/g, '');
}

const SPINNER_GLYPHS = /[\u2722\u2733\u2734\u2736\u2737\u2738\u273B\u273D\u273E]/;
const BRAILLE_FIRST = 0x2801;
const BRAILLE_LAST = 0x28ff;
// More braille than this in one chunk is a drawing, not a spinner.
const BRAILLE_SPINNER_MAX = 4;

function hasSpinner(chunk: string): boolean {
  if (SPINNER_GLYPHS.test(chunk)) return true;
  let braille = 0;
  for (let i = 0; i < chunk.length; i++) {
    const c = chunk.charCodeAt(i);
    if (c >= BRAILLE_FIRST && c <= BRAILLE_LAST && ++braille > BRAILLE_SPINNER_MAX) return false;
  }
  return braille > 0;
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

/** `recent` is the stripped recent output, the chunk's own text already at its end. */
export function classifyOutput(chunk: string, recent: string): Classification {
  const spinner = hasSpinner(chunk);
  const strongChunk = AGENT_CUE.test(chunk);
  const strong = strongChunk || AGENT_CUE.test(recent);
  const working = spinner || strongChunk;
  const waiting =
    !working && (PROMPT.test(recent) || PROMPT_DESPACED.test(despace(recent)));
  const reason = strongChunk ? 'agent-cue' : spinner ? 'spinner' : waiting ? 'prompt' : '';
  return { working, waiting, strong, spinner, reason };
}
