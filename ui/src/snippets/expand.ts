// Filling a snippet's variables from a pane and the user's answers.
import type { Pane } from '../model';
import { shellQuote, stripControls, type QuoteStyle } from './quote';

/** Asks the user for one line; null when they cancelled. */
export type AskText = (message: string, initial: string) => Promise<string | null>;

export interface ExpandOptions {
  ask: AskText;
  /** The question shown for a placeholder without text. */
  defaultQuestion: string;
  /** Quote the pane's values for this shell (terminal snippets); none leaves them bare. */
  quote?: QuoteStyle;
}

// One pass over the body finds both kinds of placeholder, so a value or an answer that itself
// reads like a placeholder is inserted as it is and never expanded again.
const PLACEHOLDER = /\{\{\s*(cwd|host|user|name)\s*\}\}|\{\{\?([^}]*)\}\}/g;

function paneValue(pane: Pane | null, name: string): string {
  if (!pane) return '';
  switch (name) {
    case 'cwd':
      return (pane.cwd || pane.launchCwd || '').trim();
    case 'host':
      return pane.host ?? '';
    case 'user':
      return pane.user ?? '';
    default:
      return pane.title ?? '';
  }
}

/** The text to send, or null when the user cancelled one of the questions. */
export async function expandSnippetVars(body: string, pane: Pane | null, options: ExpandOptions): Promise<string | null> {
  const answers = new Map<string, string>();
  for (const m of body.matchAll(PLACEHOLDER)) {
    if (m[2] === undefined) continue;
    const question = m[2].trim();
    const key = question.toLowerCase();
    if (answers.has(key)) continue;
    const answer = await options.ask(question || options.defaultQuestion, '');
    if (answer === null) return null;
    answers.set(key, answer);
  }
  return body.replace(PLACEHOLDER, (_all, name: string | undefined, question: string | undefined) => {
    if (question !== undefined) return answers.get(question.trim().toLowerCase()) ?? '';
    const value = stripControls(paneValue(pane, name as string));
    return options.quote ? shellQuote(value, options.quote) : value;
  });
}
