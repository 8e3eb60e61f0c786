// The configuration the back end keeps: loading it, the settings, projects and snippets.
import type { Config, Project, Settings, Snippet } from '../model';
import type { ActionKit } from './actionKit';
import { seedSnippets } from './seed';

const SETTINGS_SAVE_DELAY_MS = 400;

export interface ConfigActions {
  loadConfig(): Promise<void>;
  updateSettings(patch: Partial<Settings>): Promise<void>;
  saveProjects(list: Project[]): Promise<void>;
  /** Rejects with the back end's error text when the list was not saved; the store then keeps its list. */
  saveSnippets(list: Snippet[]): Promise<void>;
  setConfigError(text: string | null): void;
}

export function createConfigActions({ set, get, invoke, logged, errorText, saveFailed }: ActionKit): ConfigActions {
  let settingsTimer: ReturnType<typeof setTimeout> | undefined;

  return {
    async loadConfig() {
      const cfg = (await invoke('load_config', {})) as Config;
      set({
        settings: cfg.settings,
        servers: cfg.servers ?? [],
        folders: (cfg.folders ?? []).map((f) => f.name),
        snippets: cfg.snippets ?? [],
        projects: cfg.projects ?? [],
      });
      const { settings, snippets, locale } = get();
      await seedSnippets({
        invoke,
        settings,
        snippets,
        locale,
        publishSnippets: (list) => set({ snippets: list }),
        markSeeded: (version) => set((s) => ({ settings: s.settings ? { ...s.settings, snippetSeed: version } : s.settings })),
      });
    },
    async updateSettings(patch) {
      const current = get().settings;
      if (current === null) {
        try {
          await get().loadConfig();
        } catch (e) {
          logged('updateSettings')(e);
          return;
        }
        // A configuration without a settings record would loop here for ever.
        if (get().settings === null) {
          logged('updateSettings')(new Error('no settings record'));
          return;
        }
        return get().updateSettings(patch);
      }
      const next: Settings = { ...current, ...patch };
      set({ settings: next });
      if (typeof patch.theme === 'string' && patch.theme !== '') get().setTheme(patch.theme);
      clearTimeout(settingsTimer);
      settingsTimer = setTimeout(() => {
        invoke('save_settings', { settings: next }).catch(saveFailed('saveSettings'));
      }, SETTINGS_SAVE_DELAY_MS);
    },
    async saveProjects(list) {
      set({ projects: list });
      await invoke('save_projects', { projects: list }).catch(saveFailed('saveProjects'));
    },
    async saveSnippets(list) {
      try {
        await invoke('save_snippets', { snippets: list });
      } catch (e) {
        logged('saveSnippets')(e);
        throw new Error(errorText(e));
      }
      set({ snippets: list });
      // The reload brings the ids the back end gave the new entries.
      await get().loadConfig().catch(logged('saveSnippets'));
    },
    setConfigError: (text) => set({ configError: text }),
  };
}
