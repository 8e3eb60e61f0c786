export { shellQuote, quoteStyleForShell, stripControls, type QuoteStyle } from './quote';
export { expandSnippetVars, type AskText } from './expand';
export { agentCommand, oneLine, runSnippet, snippetKind, snippetsForPane, type RunEnv, type RunOutcome, type SnippetKind } from './run';
export { lastDueTime, nextRunTime, parseClock, SCHEDULE_DEFAULTS, scheduleOf, withScheduleChange, type Schedule } from './schedule';
export { SNIPPET_TEMPLATES, templateBody, templateToSnippet, type SnippetTemplate } from './templates';
export { promptText } from './promptText';
export { pageRunEnv } from './env';
export { runScheduledSnippet, startScheduler } from './scheduler';
