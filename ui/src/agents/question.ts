// The line of the screen that says what an agent is asking, for notifications and pills.

const DECORATION = /[\u2500-\u259F│┃>❯•⎿⏵]/g;
const READABLE = /[A-Za-z\uAC00-\uD7A3\u4E00-\u9FA5\u3041-\u3093\u30A1-\u30F3]/;
// A question may end in a name it quotes or brackets: "Allow execution of [Shell]?".
const QUESTION_MARK = /[\p{L}\p{N}][\])'"’]*\s*\?/u;
const QUESTION_LINE_MAX = 140;

const QUESTIONS: RegExp[] = [
  /do you want to /i,
  /do you trust (this|the) (folder|directory)/i,
  /trust this folder/i,
  /make this edit/i,
  /allow this (command|tool|edit)/i,
  /waiting for your input/i,
  /press enter to (continue|confirm)/i,
  /\(y\/n\)|\[y\/n\]|\(yes\/no\)/i,
  /(continue|proceed|overwrite|confirm)\?/i,
  /your default permission mode\?/i,
  /is this a project you created or one you trust/i,
  /do you trust the (files|contents) (in|of) this (folder|directory)/i,
  /allow execution of\b/i,
  /would you like to /i,
];

const isQuestion = (line: string) => QUESTIONS.some((q) => q.test(line));

function cleanLine(line: string): string {
  return line.replace(DECORATION, ' ').replace(/\s+/g, ' ').trim();
}

function cutAfterQuestionMark(line: string): string {
  const m = QUESTION_MARK.exec(line);
  return m ? line.slice(0, m.index + m[0].length) : line;
}

/** `screen` is the live screen, one line per row. */
export function extractQuestionLine(screen: string): string {
  const candidates = screen
    .split('\n')
    .map((l) => cleanLine(l.replace(/\s+$/, '')))
    .filter((l) => l.length >= 3 && READABLE.test(l))
    .reverse();
  const asked =
    candidates.find((l) => isQuestion(l) && QUESTION_MARK.test(l)) ?? candidates.find((l) => QUESTION_MARK.test(l));
  const found = asked !== undefined ? cutAfterQuestionMark(asked) : (candidates.find(isQuestion) ?? candidates[0] ?? '');
  return found.slice(0, QUESTION_LINE_MAX);
}
