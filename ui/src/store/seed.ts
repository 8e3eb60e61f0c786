import { translate } from '../i18n';
import type { Config, Settings, Snippet } from '../model';
import type { Invoke } from './deps';

export const SNIPPET_SEED_VERSION = 1;

export function leadSnippet(locale: string): Snippet {
  return {
    id: '',
    name: translate(locale, 'snippet.leadName'),
    body: translate(locale, 'snippet.leadBody'),
    sendEnter: false,
    kind: 'agent',
    coordOnly: true,
  };
}

interface SeedContext {
  invoke: Invoke;
  settings: Settings | null;
  snippets: Snippet[];
  locale: string;
  /** Takes the snippet list, with the lead snippet added, into the store. */
  publishSnippets(snippets: Snippet[]): void;
  /** Sets `snippetSeed` on the store's current settings record, leaving the rest as it is now. */
  markSeeded(version: number): void;
}

/**
 * Raises the seed mark in the stored record. The record is read again right before it is written:
 * a settings save made since the page loaded its copy must not be undone by the seed.
 */
async function saveSeedMark(invoke: Invoke): Promise<void> {
  const cfg = (await invoke('load_config', {})) as Config;
  if (!cfg.settings) throw new Error('no settings record');
  const seeded: Settings = { ...cfg.settings, snippetSeed: SNIPPET_SEED_VERSION };
  await invoke('save_settings', { settings: seeded });
}

/** Adds the "lead" snippet once per seed version, after a configuration load. */
export async function seedSnippets(ctx: SeedContext): Promise<void> {
  const { invoke, settings, snippets } = ctx;
  if (!settings || (settings.snippetSeed ?? 0) >= SNIPPET_SEED_VERSION) return;
  const lead = leadSnippet(ctx.locale);
  if (!snippets.some((s) => s.name === lead.name && s.body === lead.body)) {
    const list = [...snippets, lead];
    try {
      await invoke('save_snippets', { snippets: list });
    } catch (e) {
      console.error('seedSnippets', e);
      return;
    }
    ctx.publishSnippets(list);
  }
  try {
    await saveSeedMark(invoke);
  } catch (e) {
    // Unmarked, the next start finds the lead snippet in place and only raises the mark.
    console.error('seedSnippets', e);
    return;
  }
  ctx.markSeeded(SNIPPET_SEED_VERSION);
}
