import { invoke } from '../bridge';

export const DOCS_SITE = 'https://quorvane.dev';

/** Opens an address in the default browser; a refusal is not the user's concern. */
export function openAddress(url: string): void {
  invoke('plugin:opener|open_url', { url }).catch(() => undefined);
}
