export { DEFAULT_LOCALE, isLocale, loadLocale, LOCALES, saveLocale, type Locale } from './locale';
export { loadAllMessages, loadMessages, messageTable, type MessageKey, type MessageTable } from './messages';
export { translate, type MessageValues } from './translate';
