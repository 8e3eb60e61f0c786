export const RECONNECT_MAX_ATTEMPTS = 40;
const FIRST_DELAY_MS = 2000;
const MAX_DELAY_MS = 15_000;

/** The wait after failed attempt n (1-based): 2 s, 4 s, 8 s, then 15 s. */
export function reconnectDelayMs(n: number): number {
  return Math.min(MAX_DELAY_MS, FIRST_DELAY_MS * 2 ** Math.min(3, n - 1));
}

/** Errors no retry can mend: they need the user, so the loop gives way to them. */
export function endsReconnectLoop(error: string, n: number): boolean {
  return (
    error.includes('HOST_KEY_CHANGED') ||
    error.includes('HOST_KEY_UNKNOWN') ||
    error.includes('authentication failed') ||
    n >= RECONNECT_MAX_ATTEMPTS
  );
}
