import { useCallback } from 'react';
import { useStore } from '../store';
import type { MessageKey } from './messages';
import { translate, type MessageValues } from './translate';

/** A translator bound to the current locale; a new function whenever the locale changes. */
export function useTranslate(): (key: MessageKey, values?: MessageValues) => string {
  const locale = useStore((s) => s.locale);
  return useCallback((key: MessageKey, values?: MessageValues) => translate(locale, key, values), [locale]);
}
