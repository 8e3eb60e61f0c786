import { DEFAULT_LOCALE } from './locale';
import { MESSAGES, type MessageKey } from './messages';

export type MessageValues = Record<string, string | number | boolean>;

/**
 * The text of a key in a locale (else Korean, else the key itself) with each value put in
 * place of its "{name}". Values are applied one after the other and inserted literally.
 */
export function translate(locale: string, key: MessageKey | string, values?: MessageValues): string {
  const table: Record<string, string> = MESSAGES[locale as keyof typeof MESSAGES] ?? MESSAGES[DEFAULT_LOCALE];
  const fallback: Record<string, string> = MESSAGES[DEFAULT_LOCALE];
  let text = table[key] ?? fallback[key] ?? key;
  if (values) {
    for (const [name, value] of Object.entries(values)) {
      // split/join, not replace: a "$&" in the value must not be read as a pattern.
      text = text.split(`{${name}}`).join(String(value));
    }
  }
  return text;
}
