import { describe, expect, it } from 'vitest';
import { coordServers } from '../../src/app/coordService';
import type { Server } from '../../src/model';

const entry = (name: string, extra: Partial<Server> = {}): Server => ({
  id: name || 'x',
  kind: 'ssh',
  name,
  host: 'h',
  port: 22,
  user: 'u',
  auth: 'key',
  ...extra,
});

describe('the servers the coordination service lists', () => {
  it.each([
    { servers: [entry('web', { cwd: '/srv' }), entry('')], out: [['web', 'ssh', '/srv'], ['local', 'local', '']] },
    { servers: [entry('Local', { kind: 'local' })], out: [['Local', 'local', '']] },
    { servers: [], out: [['local', 'local', '']] },
  ])('$servers.length saved entries', ({ servers, out }) => {
    expect(coordServers(servers).map((s) => [s.name, s.kind, s.cwd])).toEqual(out);
  });
});
