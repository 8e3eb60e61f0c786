// The port forwards chip of the active pane.
import type { Pane, Server } from '../model';

export interface ForwardsChip {
  label: string;
  tooltip: string;
  /** The address opened on click: plain web on localhost at the first forward's port. */
  address: string;
}

export function forwardsChip(pane: Pane | null, servers: Server[]): ForwardsChip | null {
  if (!pane || pane.kind !== 'ssh' || pane.status !== 'connected' || !pane.serverId) return null;
  const forwards = servers.find((s) => s.id === pane.serverId)?.forwards ?? [];
  if (forwards.length === 0) return null;
  return {
    label: `⇄ ${forwards.map((f) => f.localPort).join(' ')}`,
    tooltip: forwards.map((f) => `localhost:${f.localPort} → ${f.remoteHost}:${f.remotePort}`).join('\n'),
    address: `http://localhost:${forwards[0].localPort}`,
  };
}
