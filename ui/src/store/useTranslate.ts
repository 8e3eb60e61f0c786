import { useCallback } from 'react';
import { translate, type MessageKey, type MessageValues } from '../i18n';
import { useStore } from './store';

/** A translator bound to the current locale; a new function whenever the locale changes. */
export function useTranslate(): (key: MessageKey, values?: MessageValues) => string {
  const locale = useStore((s) => s.locale);
  return useCallback((key: MessageKey, values?: MessageValues) => translate(locale, key, values), [locale]);
}
