import type { Server } from '../model';

export interface PasswordTarget {
  server: Server;
  jump: boolean;
}

/**
 * The server whose password must be asked for before connecting: the pane's own server when it
 * logs in by password and none is known, else the first such jump server along the chain.
 */
export async function passwordTarget(
  record: Server,
  havePassword: boolean,
  servers: Server[],
  hasSecret: (serverId: string) => Promise<boolean>,
): Promise<PasswordTarget | null> {
  if (record.auth === 'password' && !havePassword && !(await hasSecret(record.id))) return { server: record, jump: false };
  const seen = new Set<string>([record.id]);
  let next = record.jump ?? '';
  while (next && !seen.has(next)) {
    seen.add(next);
    const jump = servers.find((s) => s.id === next);
    if (!jump) break;
    if (jump.auth === 'password' && !(await hasSecret(jump.id))) return { server: jump, jump: true };
    next = jump.jump ?? '';
  }
  return null;
}
