import { useEffect } from 'react';
import { backend, listen, markPromptSubmit } from '../bridge';
import type { Server } from '../model';
import { useStore } from '../store';

const ignore = (): undefined => undefined;

/** The names requests may give as a remote: every named saved entry, then "local" unless one has it. */
export function coordServers(servers: Server[]): { name: string; kind: string; cwd: string }[] {
  const list = servers.filter((s) => s.name !== '').map((s) => ({ name: s.name, kind: s.kind, cwd: s.cwd ?? '' }));
  if (!list.some((s) => s.name.toLowerCase() === 'local')) list.push({ name: 'local', kind: 'local', cwd: '' });
  return list;
}

/** Keeps the coordination service told of the settings and saved entries only the page knows. */
export function useCoordService(): void {
  const enabled = useStore((s) => s.settings?.coordEnabled === true);
  const approve = useStore((s) => s.settings?.coordApprove !== false);
  const servers = useStore((s) => s.servers);
  useEffect(() => {
    backend.coordSetEnabled(enabled).catch(ignore);
  }, [enabled]);
  useEffect(() => {
    backend.coordSetApprove(approve).catch(ignore);
  }, [approve]);
  useEffect(() => {
    backend.coordSetServers(coordServers(servers)).catch(ignore);
  }, [servers]);
  useEffect(() => {
    backend.coordReset().catch(ignore);
    // A prompt the service typed counts as submitted, as one the user typed does.
    return listen('coord-prompted', (payload) => {
      const id = (payload as { sessionId?: unknown } | null)?.sessionId;
      if (typeof id === 'string') markPromptSubmit(id);
    });
  }, []);
}
