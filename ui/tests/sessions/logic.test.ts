import { describe, expect, it } from 'vitest';
import type { Pane, Server, Settings } from '../../src/model';
import { classifyConnectError } from '../../src/sessions/connectError';
import { buildConnectParams, buildLocalParams } from '../../src/sessions/params';
import { passwordTarget } from '../../src/sessions/passwordTarget';
import { endsReconnectLoop, reconnectDelayMs } from '../../src/sessions/reconnect';
import { savedPaneIds } from '../../src/sessions/savedPanes';
import { capSnapshot, restoredText, snapshotText, stripAltScreenTail } from '../../src/sessions/snapshot';
import { withoutTmux } from '../../src/sessions/tmux';
import { base64ToBytes, bytesToBase64, textToBase64 } from '../../src/bridge/base64';

const server = (over: Partial<Server> = {}): Server => ({
  id: 'srv',
  kind: 'ssh',
  name: 'box',
  host: 'h.example',
  port: 22,
  user: 'me',
  auth: 'key',
  ...over,
});
const sshPane = (over: Partial<Pane> = {}): Pane => ({ id: 'pane-1', kind: 'ssh', title: 'box', status: 'connecting', serverId: 'srv', ...over });
const settings = (over: Partial<Settings>) => over as Settings;

describe('connect parameters', () => {
  it('sends the keys in order, with optional ones only when set', () => {
    const params = buildConnectParams(
      server({ keyRef: '~/.ssh/id', jump: 'j1', startup: 'tmux a', cwd: '/srv', forwards: [{ localPort: 1, remoteHost: 'x', remotePort: 2 }] }),
      sshPane(),
      { cols: 100, rows: 30 },
      'pw',
      settings({ sshShellIntegration: true }),
    );
    expect(Object.keys(params)).toEqual([
      'host', 'port', 'user', 'auth', 'serverId', 'password', 'keyPath', 'term', 'cols', 'rows',
      'startup', 'cwd', 'applyQuorPreset', 'shellIntegration', 'jumpServerId', 'forwards', 'env',
    ]);
    expect(params).toMatchObject({ keyPath: '~/.ssh/id', term: 'xterm-256color', startup: 'tmux a', cwd: '/srv', shellIntegration: true, env: [] });
  });
  it.each([
    { name: 'record values', pane: sshPane(), record: server({ startup: 's', cwd: '/c' }), want: { startup: 's', cwd: '/c' } },
    { name: 'the pane launch values win', pane: sshPane({ launchStartup: 'ls', launchCwd: '/l' }), record: server({ startup: 's', cwd: '/c' }), want: { startup: 'ls', cwd: '/l' } },
    { name: 'empty record values are null', pane: sshPane(), record: server({ startup: '', cwd: '' }), want: { startup: null, cwd: null } },
  ])('startup and cwd: $name', ({ pane, record, want }) => {
    expect(buildConnectParams(record, pane, { cols: 80, rows: 24 }, undefined, null)).toMatchObject(want);
  });
  it('leaves out password, key path and jump when there are none', () => {
    const params = buildConnectParams(server({ keyRef: '', jump: '' }), sshPane(), { cols: 80, rows: 24 }, undefined, null);
    expect(params).not.toHaveProperty('password');
    expect(params).not.toHaveProperty('keyPath');
    expect(params).not.toHaveProperty('jumpServerId');
    expect(params.shellIntegration).toBe(false);
  });
  it('local parameters take the shell setting and the local entry environment', () => {
    const env = [{ key: 'A', value: '1' }];
    const pane: Pane = { id: 'p', kind: 'local', title: 'l', status: 'connecting', serverId: 'loc', launchCwd: '/w' };
    const servers = [server({ id: 'loc', kind: 'local', env }), server({ id: 'other', env: [{ key: 'B', value: '2' }] })];
    const params = buildLocalParams(pane, { cols: 90, rows: 20 }, settings({ defaultShell: '/bin/zsh' }), servers);
    expect(params).toEqual({ cols: 90, rows: 20, startup: null, shell: '/bin/zsh', cwd: '/w', env });
    expect(Object.keys(params)).toEqual(['cols', 'rows', 'startup', 'shell', 'cwd', 'env']);
    expect(buildLocalParams({ ...pane, serverId: 'other' }, { cols: 1, rows: 1 }, settings({ defaultShell: '' }), servers)).toMatchObject({
      shell: null,
      env: [],
    });
  });
});

describe('connect errors', () => {
  it.each([
    { e: 'HOST_KEY_CHANGED:h.example:2222:ssh-ed25519 SHA256:abc', want: { kind: 'hostKeyChanged', host: 'h.example', port: 2222, detail: 'ssh-ed25519 SHA256:abc' } },
    { e: 'ssh_open_shell: HOST_KEY_UNKNOWN:10.0.0.1:22', want: { kind: 'hostKeyUnknown', host: '10.0.0.1', port: 22, detail: '' } },
    { e: 'JUMP_FAIL:j1:root@bastion: authentication failed (password)', want: { kind: 'failed', message: 'root@bastion: authentication failed (password)', passwordRejected: true, jumpServerId: 'j1' } },
    { e: 'authentication failed (password)', want: { kind: 'failed', message: 'authentication failed (password)', passwordRejected: true, jumpServerId: null } },
    { e: 'authentication failed (key)', want: { kind: 'failed', message: 'authentication failed (key)', passwordRejected: false, jumpServerId: null } },
    { e: 'HOST_KEY_UNKNOWN:nohost', want: { kind: 'failed', message: 'HOST_KEY_UNKNOWN:nohost', passwordRejected: false, jumpServerId: null } },
  ])('$e', ({ e, want }) => {
    expect(classifyConnectError(e)).toEqual(want);
  });
});

describe('reconnect timing', () => {
  it('waits 2, 4, 8 and then 15 seconds', () => {
    expect([1, 2, 3, 4, 5, 39].map(reconnectDelayMs)).toEqual([2000, 4000, 8000, 15000, 15000, 15000]);
  });
  it.each([
    ['connection refused', 1, false],
    ['connection refused', 39, false],
    ['connection refused', 40, true],
    ['HOST_KEY_CHANGED:h:22:x', 1, true],
    ['HOST_KEY_UNKNOWN:h:22', 1, true],
    ['authentication failed (agent: no key accepted)', 1, true],
  ])('"%s" after attempt %i ends the loop: %s', (error, n, ends) => {
    expect(endsReconnectLoop(error, n)).toBe(ends);
  });
});

describe('snapshots', () => {
  const ALT = '\x1b[?1049h';
  it.each([
    { name: 'no alternate screen', text: 'a\r\nb', want: 'a\r\nb' },
    { name: 'full-screen program still running', text: `a\r\n${ALT}\x1b[Hvim screen`, want: 'a\r\n' },
    { name: 'program already left', text: `a${ALT}x\x1b[?1049lb`, want: `a${ALT}x\x1b[?1049lb` },
    { name: 'the last entry counts', text: `a${ALT}x\x1b[?1049lb${ALT}y`, want: `a${ALT}x\x1b[?1049lb` },
  ])('alternate-screen cut: $name', ({ text, want }) => {
    expect(stripAltScreenTail(text)).toBe(want);
  });
  it('keeps the tail of a long text from a line start', () => {
    const line = `${'x'.repeat(99)}\n`;
    const text = line.repeat(6000);
    const kept = capSnapshot(text);
    expect(kept.length).toBeLessThanOrEqual(524_288);
    expect(kept.length).toBeGreaterThan(524_288 - 100);
    expect(kept.startsWith('x')).toBe(true);
    expect(text.endsWith(kept)).toBe(true);
    const noBreaks = 'y'.repeat(600_000);
    expect(capSnapshot(noBreaks)).toHaveLength(524_288);
  });
  it('a text of white space alone is not worth saving or restoring', () => {
    expect(snapshotText(' \r\n \x1b[?1049hscreen')).toBeNull();
    expect(restoredText(textToBase64('\r\n  '), base64ToBytes)).toBeNull();
    expect(restoredText(textToBase64('old\r\n'), base64ToBytes)).toBe('old\r\n');
    expect(restoredText(textToBase64(`old\r\n\x1b[?1049hvim`), base64ToBytes)).toBe('old\r\n');
  });
  it('an undecodable snapshot is ignored', () => {
    expect(restoredText(bytesToBase64(new Uint8Array([0x61, 0xff, 0xfe])), base64ToBytes)).toBeNull();
    expect(restoredText('%%%', base64ToBytes)).toBeNull();
    expect(restoredText(null, base64ToBytes)).toBeNull();
  });
});

describe('running without tmux', () => {
  it.each([
    ['tmux new -A -s main claude', 'claude'],
    ['tmux new -A -s main', ''],
    ['  tmux   attach -t work  ', ''],
    ['tmux new-session -d -c /w codex --yolo', 'codex --yolo'],
    ['tmux claude', 'claude'],
    ['claude --resume', 'claude --resume'],
    ['tmuxinator start', 'tmuxinator start'],
  ])('%s → "%s"', (command, want) => {
    expect(withoutTmux(command)).toBe(want);
  });
});

describe('password target', () => {
  const secrets = (stored: string[]) => async (id: string) => stored.includes(id);
  it.each([
    { name: 'own password missing', record: server({ auth: 'password' }), have: false, stored: [], want: { id: 'srv', jump: false } },
    { name: 'own password typed', record: server({ auth: 'password' }), have: true, stored: [], want: null },
    { name: 'own password stored', record: server({ auth: 'password' }), have: false, stored: ['srv'], want: null },
    { name: 'jump needs one', record: server({ jump: 'j1' }), have: false, stored: [], want: { id: 'j2', jump: true } },
    { name: 'jump passwords stored', record: server({ jump: 'j1' }), have: false, stored: ['j2'], want: null },
    { name: 'jump cycle ends the walk', record: server({ jump: 'j3' }), have: false, stored: [], want: null },
    { name: 'unknown jump ends the walk', record: server({ jump: 'gone' }), have: false, stored: [], want: null },
  ])('$name', async ({ record, have, stored, want }) => {
    const servers = [
      server({ id: 'j1', auth: 'key', jump: 'j2' }),
      server({ id: 'j2', auth: 'password', user: 'ops', host: 'bastion' }),
      server({ id: 'j3', auth: 'key', jump: 'j4' }),
      server({ id: 'j4', auth: 'key', jump: 'j3' }),
    ];
    const got = await passwordTarget(record, have, servers, secrets(stored));
    expect(got === null ? null : { id: got.server.id, jump: got.jump }).toEqual(want);
  });
});

describe('saved pane ids', () => {
  const storage = (text: string | null) => ({ getItem: () => text });
  it('collects the ids of saved panes at any depth', () => {
    const tabs = [
      { layout: { type: 'split', a: { type: 'pane', id: 'pane-1' }, b: { type: 'split', a: { type: 'pane', id: 'pane-4' }, b: { type: 'pane', id: 'pane-7' } } } },
      { kind: 'local', cwd: '/old-flat-form' },
    ];
    expect([...savedPaneIds(storage(JSON.stringify(tabs)))].sort()).toEqual(['pane-1', 'pane-4', 'pane-7']);
  });
  it.each([null, '', 'not json', '{"type":"pane","id":5}'])('nothing usable in %j', (text) => {
    expect(savedPaneIds(storage(text)).size).toBe(0);
  });
});
