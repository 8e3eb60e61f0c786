import { describe, expect, it } from 'vitest';
import type { Server } from '../../src/model';
import {
  addTag,
  advancedStartsOpen,
  checkForSave,
  groupChoices,
  jumpChoices,
  keyGenArgs,
  portFromInput,
  presetMenuBox,
  presetsFor,
} from '../../src/serverEditor/form';
import { newLocalEntry, newSshEntry } from '../../src/store';

const ssh = (extra: Partial<Server> = {}): Server => ({ ...newSshEntry(), host: 'h', user: 'u', ...extra });

describe('save checks, in their order', () => {
  it.each([
    { name: 'local without a folder', entry: { ...newLocalEntry(), name: 'x' }, error: 'server.requireFolder' },
    { name: 'blank host', entry: ssh({ host: '  ' }), error: 'server.requireHostUser' },
    { name: 'blank user before a bad port', entry: ssh({ user: ' ', port: 70000 }), error: 'server.requireHostUser' },
    { name: 'port 70000', entry: ssh({ port: 70000 }), error: 'server.invalidPort' },
    { name: 'port 1.5', entry: ssh({ port: 1.5 }), error: 'server.invalidPort' },
    {
      name: 'an added forward row left untouched',
      entry: ssh({ forwards: [{ localPort: 0, remoteHost: '127.0.0.1', remotePort: 0 }] }),
      error: 'server.invalidForward',
    },
    {
      name: 'a forward without a remote host',
      entry: ssh({ forwards: [{ localPort: 80, remoteHost: ' ', remotePort: 80 }] }),
      error: 'server.invalidForward',
    },
  ])('$name', ({ entry, error }) => {
    expect(checkForSave(entry)).toEqual({ ok: false, error });
  });

  it('names, trims and drops empty rows of what passes', () => {
    const r = checkForSave(
      ssh({
        name: '  ',
        host: ' h ',
        user: ' u ',
        forwards: [
          { localPort: 0, remoteHost: '', remotePort: 0 },
          { localPort: 5173, remoteHost: '127.0.0.1', remotePort: 5173 },
        ],
        env: [
          { key: ' A ', value: ' v ' },
          { key: '  ', value: 'dropped' },
        ],
      }),
    );
    expect(r.ok && r.entry).toMatchObject({
      name: 'h',
      host: 'h',
      user: 'u',
      forwards: [{ localPort: 5173, remoteHost: '127.0.0.1', remotePort: 5173 }],
      env: [{ key: 'A', value: ' v ' }],
    });
  });

  it('a local entry without a name is named after its folder', () => {
    const r = checkForSave({ ...newLocalEntry(), path: '/home/me/work/' });
    expect(r.ok && r.entry.name).toBe('work');
  });
});

describe('form fields', () => {
  it.each([
    ['0', 22],
    ['', 22],
    ['abc', 22],
    ['2222', 2222],
    ['70000', 70000],
  ])('port typed %j gives %d', (text, want) => {
    expect(portFromInput(text)).toBe(want);
  });

  it.each([
    { tags: [], text: ' a,b ', want: ['ab'] },
    { tags: ['ab'], text: 'ab', want: ['ab'] },
    { tags: ['x'], text: ' , ', want: ['x'] },
  ])('tag $text added to $tags', ({ tags, text, want }) => {
    expect(addTag(tags, text)).toEqual(want);
  });

  it('offers the group list, then groups only entries use, once each', () => {
    const servers = [ssh({ id: '1', folder: 'B' }), ssh({ id: '2', folder: 'A' }), ssh({ id: '3', folder: 'B' })];
    expect(groupChoices(['A'], servers)).toEqual(['A', 'B']);
  });

  it('offers saved SSH entries other than the edited one as jump hosts', () => {
    const servers = [
      ssh({ id: 'me', name: 'me' }),
      ssh({ id: 'j', name: '', host: 'bastion', user: 'ops' }),
      { ...newLocalEntry(), id: 'l', path: '/x' },
    ];
    expect(jumpChoices(servers, 'me')).toEqual([{ id: 'j', label: 'bastion (ops@bastion)' }]);
  });

  it.each([
    { name: 'new entry', entry: newSshEntry(), open: false },
    { name: 'a start folder', entry: ssh({ cwd: '/srv' }), open: true },
    { name: 'another TERM', entry: ssh({ term: 'xterm' }), open: true },
    { name: 'an env row', entry: ssh({ env: [{ key: 'A', value: '' }] }), open: true },
  ])('Advanced opens for $name: $open', ({ entry, open }) => {
    expect(advancedStartsOpen(entry)).toBe(open);
  });

  it('names a new key after the entry and puts user and host in its comment', () => {
    expect(keyGenArgs(ssh({ name: '', host: '', user: '' }), 'pw')).toEqual({
      name: 'quorvane',
      comment: 'quorvane:user@host',
      passphrase: 'pw',
    });
    expect(keyGenArgs(ssh({ name: 'prod' }), '').comment).toBe('quorvane:u@h');
  });
});

describe('start-up presets', () => {
  it('offers tmux and htop to SSH entries only, and never WSL', () => {
    const local = presetsFor('local').map((p) => p.command);
    const remote = presetsFor('ssh').map((p) => p.command);
    expect(local).not.toContain('htop');
    expect(remote).toContain('tmux new -A -s main claude');
    expect([...local, ...remote]).not.toContain('wsl');
  });

  it.each([
    { name: 'room below', row: { top: 100, bottom: 130, left: 10, width: 300 }, h: 800, want: { top: 134, maxHeight: 320 } },
    { name: 'more room above', row: { top: 600, bottom: 630, left: 10, width: 300 }, h: 800, want: { bottom: 204, maxHeight: 320 } },
    { name: 'little room either way', row: { top: 60, bottom: 90, left: 0, width: 100 }, h: 150, want: { top: 94, maxHeight: 120 } },
  ])('menu placement: $name', ({ row, h, want }) => {
    expect(presetMenuBox(row, h)).toMatchObject(want);
  });
});
