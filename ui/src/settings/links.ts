import { plugin } from '../bridge';
import { DOWNLOAD_PAGE } from '../update';

export const DOCS_SITE = 'https://quorvane.dev';
/** The maker's site, and the product's page on it. */
export const MAKER_SITE = 'https://quorvane.dev';
export const PRODUCT_PAGE = DOWNLOAD_PAGE;
export const MAKER_NAME = 'Quorvane';
export const MAKER_MARK = 'QV';

/** Opens an address in the default browser; a refusal is not the user's concern. */
export function openAddress(url: string): void {
  plugin('plugin:opener|open_url', { url }).catch(() => undefined);
}
