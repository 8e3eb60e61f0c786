// Addresses found in terminal output come from whatever runs in the session, so only web
// and mail addresses are handed to the system opener; file:, custom schemes and the like are not.
const OPENABLE_SCHEMES = new Set(['http:', 'https:', 'mailto:']);

export function isOpenableLink(address: string): boolean {
  try {
    return OPENABLE_SCHEMES.has(new URL(address).protocol);
  } catch {
    return false;
  }
}

export interface LinkClick {
  ctrlKey: boolean;
  metaKey: boolean;
}

/** Whether a click on a link opens it under the `linkClick` setting. */
export function linkClickOpens(linkClick: string | undefined, ev: LinkClick): boolean {
  return linkClick !== 'ctrl' || ev.ctrlKey || ev.metaKey;
}
