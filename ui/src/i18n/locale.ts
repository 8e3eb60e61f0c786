import { readStored, writeStored } from '../storage';

export const LOCALES = [
  { id: 'ko', name: '한국어' },
  { id: 'en', name: 'English' },
  { id: 'zh', name: '中文' },
  { id: 'ja', name: '日本語' },
] as const;

export type Locale = (typeof LOCALES)[number]['id'];
export const DEFAULT_LOCALE: Locale = 'ko';
const LOCALE_KEY = 'quorvane.locale';

export function isLocale(id: unknown): id is Locale {
  return LOCALES.some((l) => l.id === id);
}

export function loadLocale(): Locale {
  const id = readStored(LOCALE_KEY);
  return isLocale(id) ? id : DEFAULT_LOCALE;
}

export function saveLocale(id: string): void {
  writeStored(LOCALE_KEY, id);
}
