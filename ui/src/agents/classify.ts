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

// eslint-disable-next-line no-control-regex
const CSI = /\x1b\[[\d;?]*[\x20-\x2f]*[\x40-\x7e]/g;
// eslint-disable-next-line no-control-regex
const OSC = /\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)/g;
// eslint-disable-next-line no-control-regex
const TWO_CHAR = /\x1b[\x40-\x5a\x5c-\x5f]/g;

export function stripEscapes(text: string): string {
  return text.replace(CSI, '').replace(OSC, '').replace(TWO_CHAR, '');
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

const AGENT_CUE = /(esc to interrupt|↑\s*[\d.]+k?\s*tokens|\btokens\s*·|compacting|thinking…)/i;
const AGENT_CUE_DESPACED = /(esctointerrupt|↑[\d.]+k?tokens|\btokens·|compacting|thinking…)/i;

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

const PROMPTS_DESPACED: RegExp[] = PROMPTS.filter((p) => !NEEDS_BLANKS.test(p.source)).map(
  (p) => new RegExp(p.source.replace(/ /g, ''), p.flags),
);

/** `recent` is the stripped recent output, the chunk's own text already at its end. */
export function classifyOutput(chunk: string, recent: string): Classification {
  const spinner = hasSpinner(chunk);
  const strongChunk = AGENT_CUE.test(chunk) || AGENT_CUE_DESPACED.test(despace(chunk));
  let despacedRecent: string | null = null;
  const recentDespaced = () => (despacedRecent ??= despace(recent));
  const strong = strongChunk || AGENT_CUE.test(recent) || AGENT_CUE_DESPACED.test(recentDespaced());
  const working = spinner || strongChunk;
  const waiting =
    !working && (PROMPTS.some((p) => p.test(recent)) || PROMPTS_DESPACED.some((p) => p.test(recentDespaced())));
  const reason = strongChunk ? 'agent-cue' : spinner ? 'spinner' : waiting ? 'prompt' : '';
  return { working, waiting, strong, spinner, reason };
}
