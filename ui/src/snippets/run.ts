// Which snippets a pane offers, and sending one into a pane.
import type { Pane, Snippet } from '../model';
import { expandSnippetVars, type AskText } from './expand';
import { quoteStyleForShell, shellQuote, type QuoteStyle } from './quote';

export type SnippetKind = 'term' | 'agent' | 'codex' | 'gemini';
export type RunOutcome = 'sent' | 'cancelled' | 'no-session';

const AGENT_PROGRAM: Record<Exclude<SnippetKind, 'term'>, string> = { agent: 'claude', codex: 'codex', gemini: 'gemini' };
const AGENT_BUSY = new Set(['working', 'waiting', 'done', 'stalled']);

export function snippetKind(s: Snippet): SnippetKind {
  return s.kind === 'agent' || s.kind === 'codex' || s.kind === 'gemini' ? s.kind : 'term';
}

function paneFolder(pane: Pane): string {
  return (pane.cwd || pane.launchCwd || '').replace(/\\/g, '/');
}

export function snippetsForPane(snippets: Snippet[], pane: Pane | null, coordOn: boolean): Snippet[] {
  const scopes = new Set<string>();
  if (pane?.kind === 'local') scopes.add('local');
  if (pane?.serverId) scopes.add(pane.serverId);
  const folder = pane ? paneFolder(pane).toLowerCase() : '';
  return snippets.filter((s) => {
    if (s.coordOnly && !coordOn) return false;
    if (s.host && !scopes.has(s.host)) return false;
    if (s.cwd) {
      const scope = s.cwd.replace(/\\/g, '/').replace(/\/+$/, '').toLowerCase();
      if (!folder.startsWith(scope)) return false;
    }
    return true;
  });
}

/** The agent text as one line: every line break with the spaces around it becomes one space. */
export function oneLine(text: string): string {
  return text.replace(/\s*[\r\n]+\s*/g, ' ').trim();
}

/** The command that starts a snippet's agent with its prompt, or a terminal snippet's body. */
export function agentCommand(snippet: Snippet, style: QuoteStyle): string {
  const kind = snippetKind(snippet);
  if (kind === 'term') return snippet.body;
  return `${AGENT_PROGRAM[kind]} ${shellQuote(oneLine(snippet.body), style)}`;
}

export interface RunEnv {
  ask: AskText;
  defaultQuestion: string;
  /** The program local panes run: the chosen default shell, else the login shell. */
  localShell: string;
  /** Types text into a session; its failures are not the caller's concern. */
  send(sessionId: string, text: string): Promise<void>;
  /** Types a prompt into a running agent and presses Enter a moment later. */
  sendPrompt(sessionId: string, text: string): Promise<void>;
}

/** Remote shells are taken to be POSIX; a local pane runs the shell this computer starts. */
export function paneQuoteStyle(pane: Pane, localShell: string): QuoteStyle {
  return pane.kind === 'local' ? quoteStyleForShell(localShell) : 'posix';
}

export async function runSnippet(pane: Pane | null, snippet: Snippet, env: RunEnv): Promise<RunOutcome> {
  if (!pane || !pane.sessionId || pane.status !== 'connected') return 'no-session';
  const sessionId = pane.sessionId;
  const kind = snippetKind(snippet);
  const style = paneQuoteStyle(pane, env.localShell);
  const text = await expandSnippetVars(snippet.body, pane, {
    ask: env.ask,
    defaultQuestion: env.defaultQuestion,
    ...(kind === 'term' ? { quote: style } : {}),
  });
  if (text === null) return 'cancelled';
  const ignore = () => undefined;
  if (kind === 'term') {
    await env.send(sessionId, snippet.sendEnter ? `${text}\n` : text).catch(ignore);
    return 'sent';
  }
  const line = oneLine(text);
  if (pane.sawAgent && pane.agentState && AGENT_BUSY.has(pane.agentState)) {
    await env.sendPrompt(sessionId, line).catch(ignore);
  } else {
    await env.send(sessionId, `${AGENT_PROGRAM[kind]} ${shellQuote(line, style)}\n`).catch(ignore);
  }
  return 'sent';
}
