import { ko } from './messages/ko';

export type MessageKey = keyof typeof ko;
export type MessageTable = Record<MessageKey, string>;
type TableLocale = 'ko' | 'en' | 'zh' | 'ja';

// Each language's table is a chunk of its own, read when that language is first chosen: the page
// starts with the one it shows. Korean, the default and every lookup's fallback, is always there.
const loaders: Record<Exclude<TableLocale, 'ko'>, () => Promise<MessageTable>> = {
  en: () => import('./messages/en').then((m) => m.en),
  zh: () => import('./messages/zh').then((m) => m.zh),
  ja: () => import('./messages/ja').then((m) => m.ja),
};
const loaded: Partial<Record<TableLocale, MessageTable>> = { ko };

function isTableLocale(id: string): id is TableLocale {
  return id === 'ko' || id in loaders;
}

/** The table of `locale` once it has loaded; undefined before, and for a locale without one. */
export function messageTable(locale: string): MessageTable | undefined {
  return isTableLocale(locale) ? loaded[locale] : undefined;
}

/** Loads the table of `locale` (nothing to do for Korean, one already loaded or an unknown id). */
export async function loadMessages(locale: string): Promise<void> {
  if (!isTableLocale(locale) || locale === 'ko' || loaded[locale]) return;
  loaded[locale] = await loaders[locale]();
}

/** Every table, loading those not loaded yet. */
export async function loadAllMessages(): Promise<Record<TableLocale, MessageTable>> {
  const locales: TableLocale[] = ['ko', 'en', 'zh', 'ja'];
  await Promise.all(locales.map(loadMessages));
  // In that order, whichever table arrived first.
  return Object.fromEntries(locales.map((id) => [id, loaded[id]])) as Record<TableLocale, MessageTable>;
}
