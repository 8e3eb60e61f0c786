import { DEFAULT_LOCALE } from './locale';
import { messageTable, type MessageKey } from './messages';

export type MessageValues = Record<string, string | number | boolean>;

/**
 * The text of a key in a locale (else Korean, else the key itself) with each value put in
 * place of its "{name}". Values are applied one after the other and inserted literally. A locale
 * whose table has not loaded yet reads as Korean.
 */
export function translate(locale: string, key: MessageKey | string, values?: MessageValues): string {
  const fallback: Record<string, string> = messageTable(DEFAULT_LOCALE) ?? {};
  const table: Record<string, string> = messageTable(locale) ?? fallback;
  let text = table[key] ?? fallback[key] ?? key;
  if (values) {
    for (const [name, value] of Object.entries(values)) {
      // split/join, not replace: a "$&" in the value must not be read as a pattern.
      text = text.split(`{${name}}`).join(String(value));
    }
  }
  return text;
}
