// The session lists of each host, kept for the panel's life and reloaded once a minute old.
import { useCallback, useRef, useState } from 'react';
import { backend } from '../bridge';
import { LOCAL_HOST } from './hosts';
import { errorText } from './panelActions';
import { readSessions, type AgentSession } from './sessionRecord';

export const SESSIONS_FRESH_MS = 60_000;

export interface SessionCache {
  lists: ReadonlyMap<string, AgentSession[]>;
  loading: boolean;
  error: string | null;
  load(host: string, force: boolean): void;
}

export function useSessionCache(): SessionCache {
  const [lists, setLists] = useState<ReadonlyMap<string, AgentSession[]>>(new Map());
  const loadedAt = useRef(new Map<string, number>());
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const load = useCallback((host: string, force: boolean) => {
    const at = loadedAt.current.get(host);
    if (!force && at !== undefined && Date.now() - at < SESSIONS_FRESH_MS) return;
    setLoading(true);
    setError(null);
    const request = host === LOCAL_HOST ? backend.claudeSessionsLocal() : backend.claudeSessionsRemote(host);
    request.then(
      (value) => {
        loadedAt.current.set(host, Date.now());
        setLists((old) => new Map(old).set(host, readSessions(value)));
        setLoading(false);
      },
      (e: unknown) => {
        setError(errorText(e));
        setLoading(false);
      },
    );
  }, []);

  return { lists, loading, error, load };
}
