import { translate, type MessageKey, type MessageValues } from '../i18n';
import { useStore } from '../store';

/** A message in the window's language. */
export const t = (key: MessageKey | string, values?: MessageValues) => translate(useStore.getState().locale, key, values);

/** The back end's error text: its commands reject with a plain string. */
export const errorText = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e));
