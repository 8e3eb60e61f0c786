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
  /** Takes a reloaded (or, failing that, locally updated) record and list into the store. */
  publish(settings: Settings, snippets: Snippet[]): void;
}

/** Adds the "lead" snippet once per seed version, after a configuration load. */
export async function seedSnippets(ctx: SeedContext): Promise<void> {
  const { invoke, settings, snippets } = ctx;
  if (!settings || (settings.snippetSeed ?? 0) >= SNIPPET_SEED_VERSION) return;
  const lead = leadSnippet(ctx.locale);
  const seeded: Settings = { ...settings, snippetSeed: SNIPPET_SEED_VERSION };
  if (snippets.some((s) => s.name === lead.name && s.body === lead.body)) {
    await invoke('save_settings', { settings: seeded }).catch(() => undefined);
    return;
  }
  const list = [...snippets, lead];
  try {
    await invoke('save_snippets', { snippets: list });
    await invoke('save_settings', { settings: seeded });
  } catch (e) {
    console.error('seedSnippets', e);
    return;
  }
  try {
    const cfg = (await invoke('load_config', {})) as Config;
    ctx.publish(cfg.settings, cfg.snippets ?? []);
  } catch {
    ctx.publish(seeded, list);
  }
}
