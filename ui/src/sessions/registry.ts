import type { PaneSession } from './paneSession';

const sessions = new Map<string, PaneSession>();

export function registerPaneSession(session: PaneSession): () => void {
  sessions.set(session.paneId, session);
  return () => {
    if (sessions.get(session.paneId) === session) sessions.delete(session.paneId);
  };
}

export function paneSession(paneId: string): PaneSession | undefined {
  return sessions.get(paneId);
}

/** Saves every mounted pane's snapshot; settles when all have, whatever each one's outcome. */
export async function flushAllScrollback(): Promise<void> {
  await Promise.allSettled([...sessions.values()].map((s) => s.saveSnapshot()));
}

/** A reconnect the user asked for from outside the pane's own cards (the stall pill). */
export function reconnectPane(paneId: string, password?: string): void {
  void sessions.get(paneId)?.reconnect(password);
}
