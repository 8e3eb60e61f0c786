import { describe, expect, it } from 'vitest';
import type { Pane, Server, Tab } from '../../src/model';
import { planHelper, type SpawnRequest } from '../../src/coord';

const server = (over: Partial<Server>): Server => ({ id: 'x', kind: 'ssh', name: 'x', host: 'h', port: 22, user: 'u', auth: 'key', ...over }) as Server;
const pane = (over: Partial<Pane>): Pane => ({ id: 'p', kind: 'local', title: 't', status: 'connected', ...over });
const tab = (id: string, p: Pane): Tab => ({ id, title: p.title, layout: { type: 'pane', pane: p }, activePaneId: p.id });
const request = (over: Partial<SpawnRequest>): SpawnRequest => ({
  reqId: 'sp1', from: '', agent: '', cwd: '', branch: '', remote: '', task: '', name: '', ...over,
});

const db = server({ id: 'db', name: 'db' });
const web = server({ id: 'web1', name: 'web' });
const servers = [db, web];
const sshLead = tab('t1', pane({ id: 'lead', kind: 'ssh', serverId: 'db', sessionId: 's-lead', title: 'fix', cwd: '/srv/app' }));
const localLead = tab('t2', pane({ id: 'loc', sessionId: 's-loc', title: 'fix-2', cwd: '/home/me/app' }));
const tabs = [sshLead, localLead];

describe('planHelper', () => {
  it.each([
    {
      name: 'on the lead\'s server, in its folder, with the task quoted',
      request: request({ from: 's-lead', agent: 'codex', task: "it's done" }),
      want: { server: db, title: 'codex', startup: "cd '/srv/app' && codex 'it'\\''s done'", cwd: '/srv/app', coord: { leadPaneId: 'lead', leadSessionId: 's-lead' } },
    },
    {
      name: 'remote "local" from an SSH lead opens here with no folder',
      request: request({ from: 's-lead', remote: 'LOCAL' }),
      want: { server: null, title: 'agent', startup: 'claude', cwd: undefined, coord: { leadPaneId: 'lead', leadSessionId: 's-lead' } },
    },
    {
      name: 'a local lead\'s folder is not carried to a server',
      request: request({ from: 's-loc', remote: 'web', name: 'w' }),
      want: { server: web, title: 'w', startup: 'claude', cwd: undefined, coord: { leadPaneId: 'loc', leadSessionId: 's-loc' } },
    },
    {
      name: 'a server named by its id, a folder given',
      request: request({ remote: 'web1', cwd: '/tmp', agent: 'gemini' }),
      want: { server: web, title: 'gemini', startup: "cd '/tmp' && gemini", cwd: '/tmp', coord: undefined },
    },
    {
      name: 'an unknown server opens here',
      request: request({ remote: 'nowhere' }),
      want: { server: null, title: 'agent', startup: 'claude', cwd: undefined, coord: undefined },
    },
    {
      name: 'a taken title gets the next free number',
      request: request({ name: 'fix' }),
      want: { server: null, title: 'fix-3', startup: 'claude', cwd: undefined, coord: undefined },
    },
  ])('$name', ({ request: r, want }) => {
    expect(planHelper(r, tabs, servers)).toEqual(want);
  });
});
