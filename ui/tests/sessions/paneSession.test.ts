// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Pane, Server } from '../../src/model';
import { textToBase64 } from '../../src/bridge/base64';
import { fail, settle, setup } from './harness';

const server = (over: Partial<Server> = {}): Server => ({
  id: 'srv',
  kind: 'ssh',
  name: 'box',
  host: 'h.example',
  port: 22,
  user: 'me',
  auth: 'password',
  ...over,
});
const sshPane = (over: Partial<Pane> = {}): Pane => ({ id: 'pane-1', kind: 'ssh', title: 'box', status: 'connecting', serverId: 'srv', ...over });
const localPane = (over: Partial<Pane> = {}): Pane => ({ id: 'pane-1', kind: 'local', title: 'Local', status: 'connecting', ...over });

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('SSH panes', () => {
  it('asks for a missing password before any connect, then connects with it and saves it when asked', async () => {
    const s = setup({ pane: sshPane(), servers: [server()], script: { has_secret: false, ssh_connect: 'sess-1' } });
    s.session.start();
    await settle();
    expect(s.named('ssh_connect')).toEqual([]);
    expect(s.ui().passwordCard).toMatchObject({ jump: false, retry: false, server: { id: 'srv' } });
    expect(s.pane().status).toBe('closed');

    await s.session.submitPassword(s.ui().passwordCard!, 'hunter2', true);
    expect(s.named('set_secret')).toEqual([{ serverId: 'srv', secret: 'hunter2' }]);
    expect(s.ui().passwordCard).toBeNull();
    expect(s.named('ssh_connect')[0].params).toMatchObject({ serverId: 'srv', password: 'hunter2', cols: 120, rows: 40 });
    expect(s.pane()).toMatchObject({ status: 'connected', sessionId: 'sess-1', password: 'hunter2', cols: 120, rows: 40 });
    expect(s.view.state.session).toBe('sess-1');
  });

  it('a password typed without the save box is kept for the pane only', async () => {
    const s = setup({ pane: sshPane(), servers: [server()], script: { has_secret: false, ssh_connect: 'sess-1' } });
    s.session.start();
    await settle();
    await s.session.submitPassword(s.ui().passwordCard!, 'pw', false);
    expect(s.named('set_secret')).toEqual([]);
    expect(s.named('ssh_connect')[0].params).toMatchObject({ password: 'pw' });
  });

  it('a credential store this computer cannot reach is told of once, and the password still connects', async () => {
    const unreachable = "keyring set: Couldn't access platform secure storage: Error spawning command line “dbus-launch”";
    const s = setup({ pane: sshPane(), servers: [server()], script: { has_secret: false, ssh_connect: 'sess-1', set_secret: fail(unreachable) } });
    s.session.start();
    await settle();
    await s.session.submitPassword(s.ui().passwordCard!, 'hunter2', true);
    expect(s.named('ssh_connect')[0].params).toMatchObject({ password: 'hunter2' });
    const told = s.store.getState().toastMsg;
    expect(told).toContain("can't be saved on this computer (Couldn't access platform secure storage: Error spawning command line");
    s.store.getState().showToast('something else');
    s.store.getState().secretNotSaved(new Error(unreachable));
    expect(s.store.getState().toastMsg).toBe('something else');
  });

  it('a stored secret (or an unanswerable store) lets the back end log in', async () => {
    for (const answer of [true, fail('no keyring')]) {
      const s = setup({ pane: sshPane(), servers: [server()], script: { has_secret: answer, ssh_connect: 'sess-1' } });
      s.session.start();
      await settle();
      expect(s.ui()?.passwordCard ?? null).toBeNull();
      expect(s.named('ssh_connect')[0].params).not.toHaveProperty('password');
      s.session.stop();
    }
  });

  it('a jump server without a stored password is asked for first and its password is always stored', async () => {
    const servers = [server({ auth: 'key', jump: 'bastion' }), server({ id: 'bastion', host: 'b.example', user: 'ops', auth: 'password' })];
    const s = setup({ pane: sshPane(), servers, script: { has_secret: false, ssh_connect: 'sess-1' } });
    s.session.start();
    await settle();
    expect(s.named('ssh_connect')).toEqual([]);
    expect(s.ui().passwordCard).toMatchObject({ jump: true, server: { id: 'bastion' } });
    s.script.has_secret = true;
    await s.session.submitPassword(s.ui().passwordCard!, 'jumppw', false);
    expect(s.named('set_secret')).toEqual([{ serverId: 'bastion', secret: 'jumppw' }]);
    const params = s.named('ssh_connect')[0].params as Record<string, unknown>;
    expect(params).not.toHaveProperty('password');
    expect(params.jumpServerId).toBe('bastion');
    expect(s.pane().password).toBeUndefined();
  });

  it('a pane whose server is gone shows the error', async () => {
    const s = setup({ pane: sshPane(), servers: [] });
    s.session.start();
    await settle();
    expect(s.pane()).toMatchObject({ status: 'error', error: 'server profile not found' });
    expect(s.text()).toContain('connection failed: server profile not found');
  });

  it('a rejected password opens the card again, for the jump server named in the error', async () => {
    const servers = [server({ auth: 'key', jump: 'bastion' }), server({ id: 'bastion', auth: 'key' })];
    const s = setup({
      pane: sshPane({ agentState: 'working' }),
      servers,
      script: { ssh_connect: fail('JUMP_FAIL:bastion:ops@b.example: authentication failed (password)') },
    });
    s.session.start();
    await settle();
    expect(s.text()).toContain('connection failed: ops@b.example: authentication failed (password)');
    expect(s.pane().error).toBe('ops@b.example: authentication failed (password)');
    expect(s.pane().agentState).toBeUndefined();
    expect(s.forgotten).toEqual(['t/pane-1']);
    expect(s.ui().passwordCard).toMatchObject({ jump: true, retry: true, server: { id: 'bastion' } });
  });

  it('a changed server key, forgotten, leads to the unknown-host question and trusting it connects', async () => {
    const s = setup({
      pane: sshPane(),
      servers: [server({ auth: 'key' })],
      confirm: [true, true],
      script: {
        ssh_connect: [fail('HOST_KEY_CHANGED:h.example:22:ssh-ed25519 SHA256:new'), fail('HOST_KEY_UNKNOWN:h.example:22:ssh-ed25519 SHA256:new'), 'sess-9'],
      },
    });
    s.session.start();
    await settle(60);
    expect(s.text().slice(0, 2)).toEqual([
      '[WARNING] Host key changed — possible man-in-the-middle.',
      'New key offered by the server: ssh-ed25519 SHA256:new',
    ]);
    expect(s.questions[0]).toContain('The host key of h.example has changed.');
    expect(s.questions[0]).toContain('\n\nNew key offered by the server: ssh-ed25519 SHA256:new');
    expect(s.named('forget_host_key')).toEqual([{ host: 'h.example', port: 22 }]);
    expect(s.text()).toContain('A host you have not connected to before: h.example');
    expect(s.questions[1]).toContain('ssh-ed25519 SHA256:new');
    expect(s.named('trust_host_key')).toEqual([{ host: 'h.example', port: 22, detail: 'ssh-ed25519 SHA256:new' }]);
    expect(s.pane()).toMatchObject({ status: 'connected', sessionId: 'sess-9' });
  });

  it('declining an unknown server key leaves the pane in error', async () => {
    const s = setup({ pane: sshPane(), servers: [server({ auth: 'key' })], confirm: [false], script: { ssh_connect: fail('HOST_KEY_UNKNOWN:h.example:22:k') } });
    s.session.start();
    await settle(40);
    expect(s.named('trust_host_key')).toEqual([]);
    expect(s.named('ssh_connect')).toHaveLength(1);
    expect(s.pane()).toMatchObject({ status: 'error', error: 'host not trusted yet' });
  });
});

describe('session end and the reconnect loop', () => {
  it.each([
    { reason: 'eof', autoReconnect: true, want: 'pane closed' },
    { reason: 'disconnected', autoReconnect: true, want: 'pane closed' },
    { reason: 'closed', autoReconnect: true, want: 'reconnects' },
    { reason: 'closed', autoReconnect: false, want: 'ended' },
  ])('"$reason" with autoReconnect $autoReconnect: $want', async ({ reason, autoReconnect, want }) => {
    const s = setup({ pane: localPane({ agentState: 'working' }), settings: { autoReconnect }, script: { local_connect: ['s1', 's2'] } });
    s.session.start();
    await settle();
    s.view.close(reason);
    await settle();
    if (want === 'pane closed') expect(s.store.getState().tabs).toEqual([]);
    if (want === 'reconnects') {
      expect(s.named('ssh_disconnect')).toContainEqual({ sessionId: 's1' });
      expect(s.pane()).toMatchObject({ status: 'connected', sessionId: 's2' });
      expect(s.text()).toContain('[Reconnect attempt 1 — resumes when the server is back]');
      expect(s.ui().retryAttempt).toBeNull();
    }
    expect(s.forgotten).toEqual(want === 'ended' ? ['t/pane-1'] : []);
    if (want === 'ended') {
      expect(s.pane().status).toBe('closed');
      expect(s.pane().agentState).toBeUndefined();
    }
  });

  it('waits 2, 4, 8, then 15 s between attempts and shows the error after the 40th', async () => {
    const s = setup({ pane: localPane(), script: { local_connect: ['s1', fail('openpty failed: out of ptys')] } });
    s.session.start();
    await settle();
    s.view.close('closed');
    await settle();
    expect(s.named('local_connect')).toHaveLength(2);
    const waits: number[] = [];
    for (let n = 2; n <= 40; n++) {
      expect(s.ui().retryAttempt).toBe(n - 1);
      const before = s.named('local_connect').length;
      let waited = 0;
      while (s.named('local_connect').length === before && waited < 20_000) {
        vi.advanceTimersByTime(1000);
        waited += 1000;
        await settle();
      }
      waits.push(waited);
    }
    expect(waits.slice(0, 6)).toEqual([2000, 4000, 8000, 15000, 15000, 15000]);
    expect(waits.every((w, i) => i < 3 || w === 15000)).toBe(true);
    await settle();
    expect(s.ui().retryAttempt).toBeNull();
    expect(s.pane()).toMatchObject({ status: 'error', error: 'openpty failed: out of ptys' });
    vi.advanceTimersByTime(60_000);
    await settle();
    expect(s.named('local_connect')).toHaveLength(41);
  });

  it('Cancel during an attempt wins: the session it brought is closed', async () => {
    let release: (v: string) => void = () => undefined;
    const s = setup({ pane: localPane(), script: { local_connect: ['s1', () => new Promise((r) => (release = r))] } });
    s.session.start();
    await settle();
    s.view.close('closed');
    await settle();
    s.session.cancelLoop();
    release('s2');
    await settle();
    expect(s.named('ssh_disconnect')).toContainEqual({ sessionId: 's2' });
    expect(s.view.state.session).toBeUndefined();
    expect(s.pane().status).toBe('closed');
  });

  it('a pane removed while connecting leaves no session behind', async () => {
    let release: (v: string) => void = () => undefined;
    const s = setup({ pane: localPane(), script: { local_connect: () => new Promise((r) => (release = r)) } });
    s.session.start();
    await settle();
    s.view.state.mounted = false;
    s.session.stop();
    release('late');
    await settle();
    expect(s.named('ssh_disconnect')).toEqual([{ sessionId: 'late' }]);
    expect(s.view.state.session).toBeUndefined();
  });
});

describe('local panes and the daemon', () => {
  it('re-attaches a known daemon session from the saved position, with the gap line when output was lost', async () => {
    const s = setup({
      pane: localPane({ daemonSessionId: 'd1' }),
      saved: ['pane-1'],
      script: { scrollback_load: textToBase64('old output\r\n'), scrollback_position: 4096, local_reattach: { from: 4096, position: 9000, lost: true } },
    });
    s.session.start();
    await settle(40);
    expect(s.view.restoredWrites).toEqual(['old output\r\n']);
    expect(s.named('scrollback_position')).toEqual([{ id: 'pane-1', session: 'd1' }]);
    expect(s.named('local_reattach')).toEqual([{ sessionId: 'd1', since: 4096 }]);
    expect(s.named('local_connect')).toEqual([]);
    expect(s.view.state).toMatchObject({ session: 'd1', position: 4096 });
    expect(s.text()).toEqual(['── some output while the app was closed is gone ──']);
    expect(s.store.getState().toastMsg).toBe('some output while the app was closed is gone');
  });

  it('marks a gap or cut input of the bound session where it happens, and ignores notices of other sessions', async () => {
    const s = setup({ pane: localPane(), script: { local_connect: 'd1', session_is_daemon: true } });
    s.session.start();
    await settle(40);
    // The stream goes on where the replay after the gap starts, not where the pane had counted to.
    s.view.notice('d1', 'replayGap', 9000);
    expect(s.view.state.position).toBe(9000);
    s.view.notice('d1', 'inputCut');
    s.view.notice('other', 'inputCut');
    expect(s.view.state.position).toBe(9000);
    expect(s.text()).toEqual([
      '── some output while the app was closed is gone ──',
      '── input was cut: the shell did not read it in time ──',
    ]);
    expect(s.store.getState().toastMsg).toBe('input was cut: the shell did not read it in time');
    expect(s.pane()).toMatchObject({ status: 'connected', sessionId: 'd1' });
  });

  it('a session taken over by another window ends the pane without reconnecting or closing it', async () => {
    const s = setup({ pane: localPane(), settings: { autoReconnect: true }, script: { local_connect: ['d1', 'd2'], session_is_daemon: true } });
    s.session.start();
    await settle(40);
    s.view.close('taken over');
    await settle(40);
    expect(s.text()).toEqual(['── another window took this session ──']);
    expect(s.pane().status).toBe('closed');
    expect(s.named('local_connect')).toHaveLength(1);
    // Closing it would end the session in the window that has it now.
    expect(s.named('ssh_disconnect')).toEqual([]);
    expect(s.view.state.session).toBeUndefined();
  });

  it('a pinned pane finds its daemon session through its owner; a failing re-attach starts a new shell', async () => {
    const s = setup({
      pane: localPane({ pinKey: 'local' }),
      script: { scrollback_session: 'd7', scrollback_position: fail('io'), local_reattach: fail('daemon unavailable'), local_connect: 'n1', session_is_daemon: true },
    });
    s.session.start();
    await settle(40);
    expect(s.named('scrollback_session')).toContainEqual({ id: 'pane-1', owner: 'local' });
    expect(s.named('local_reattach')).toEqual([{ sessionId: 'd7', since: null }]);
    expect(s.view.state).toMatchObject({ session: 'n1', position: 0 });
    expect(s.pane().daemonSessionId).toBe('n1');
    expect(s.text()).toEqual([]);
  });

  it('a new local session is started with the pane parameters', async () => {
    const s = setup({
      pane: localPane({ launchCwd: '/work', launchStartup: 'claude' }),
      settings: { defaultShell: '/bin/bash' },
      script: { local_connect: 's1', session_is_daemon: false },
    });
    s.session.start();
    await settle();
    expect(s.named('local_connect')).toEqual([{ params: { cols: 120, rows: 40, startup: 'claude', shell: '/bin/bash', cwd: '/work', env: [] } }]);
    expect(s.pane().daemonSessionId).toBeUndefined();
  });
});

describe('snapshots', () => {
  it('a restored pane shows its old output, then the divider when a new session begins', async () => {
    const s = setup({ pane: localPane(), saved: ['pane-1'], script: { scrollback_load: textToBase64('$ echo old\r\nold\r\n'), local_connect: 's1' } });
    s.session.start();
    await settle(40);
    expect(s.view.restoredWrites).toEqual(['$ echo old\r\nold\r\n']);
    expect(s.text()).toEqual(['── previous session ──']);
    expect(s.view.state.session).toBe('s1');
  });

  it.each([
    { name: 'a fresh pane whose id an earlier page used', pane: localPane(), saved: [], script: {} },
    { name: 'a pinned pane whose snapshot has another owner', pane: localPane({ pinKey: 'local' }), saved: ['pane-1'], script: { scrollback_session: null } },
    { name: 'snapshots switched off', pane: localPane(), saved: ['pane-1'], script: {}, settings: { persistScrollback: false } },
  ])('never loads another session’s output: $name', async ({ pane, saved, script, settings }) => {
    const s = setup({ pane, saved, settings, script: { ...script, scrollback_load: textToBase64('secret\r\n'), local_connect: 's1' } });
    s.session.start();
    await settle(40);
    expect(s.named('scrollback_load')).toEqual([]);
    expect(s.view.restoredWrites).toEqual([]);
    expect(s.text()).toEqual([]);
    expect(s.view.state.session).toBe('s1');
  });

  it('saves only after new output, with the daemon position and owner, cutting a full-screen tail', async () => {
    const s = setup({ pane: localPane({ pinKey: 'local' }), script: { local_connect: 'd1', session_is_daemon: true } });
    s.session.start();
    await settle(40);
    s.view.state.position = 777;
    s.view.state.buffer = 'prompt$ ls\r\nfile\r\n\x1b[?1049h\x1b[Hvim';
    await s.session.saveSnapshot();
    expect(s.named('scrollback_save')).toEqual([]);
    s.view.state.dirty = true;
    await s.session.saveSnapshot();
    expect(s.named('scrollback_save')).toEqual([
      { id: 'pane-1', b64: textToBase64('prompt$ ls\r\nfile\r\n'), session: 'd1', pos: 777, owner: 'local' },
    ]);
    await s.session.saveSnapshot();
    expect(s.named('scrollback_save')).toHaveLength(1);
  });

  it('saves every 30 s, on page hide and on removal; a blank buffer is not saved', async () => {
    const s = setup({ pane: localPane(), script: { local_connect: 's1', session_is_daemon: false } });
    s.session.start();
    await settle(40);
    s.view.state.buffer = 'out\r\n';
    s.view.state.dirty = true;
    vi.advanceTimersByTime(30_000);
    s.view.state.dirty = true;
    window.dispatchEvent(new Event('pagehide'));
    s.view.state.dirty = true;
    s.view.state.buffer = '  \r\n';
    window.dispatchEvent(new Event('pagehide'));
    s.view.state.buffer = 'last\r\n';
    s.view.state.dirty = true;
    s.session.stop();
    await settle();
    expect(s.named('scrollback_save').map((a) => [a.b64, a.session, a.pos])).toEqual([
      [textToBase64('out\r\n'), null, null],
      [textToBase64('out\r\n'), null, null],
      [textToBase64('last\r\n'), null, null],
    ]);
    s.view.state.dirty = true;
    vi.advanceTimersByTime(60_000);
    window.dispatchEvent(new Event('pagehide'));
    expect(s.named('scrollback_save')).toHaveLength(3);
  });

  it('a position counted in another session is not recorded for the daemon session', async () => {
    const s = setup({ pane: localPane({ daemonSessionId: 'gone' }), script: { local_reattach: fail('daemon did not answer'), local_connect: 'inproc', session_is_daemon: false } });
    s.session.start();
    await settle(40);
    s.view.state.buffer = 'x\r\n';
    s.view.state.dirty = true;
    await s.session.saveSnapshot();
    expect(s.named('scrollback_save')[0]).toMatchObject({ session: null, pos: null });
  });
});

describe('missing tmux', () => {
  it('types the start-up command without tmux, and nothing into a read-only pane', async () => {
    const s = setup({
      pane: sshPane({ tmuxMissing: true }),
      servers: [server({ auth: 'key', startup: 'tmux new -A -s main claude' })],
      script: { ssh_connect: 'sess-1' },
    });
    s.session.start();
    await settle();
    s.session.runWithoutTmux();
    expect(s.named('ssh_send')).toEqual([{ sessionId: 'sess-1', b64: textToBase64('claude\n') }]);
    expect(s.pane().tmuxMissing).toBeUndefined();
    s.store.getState().setPane('t', 'pane-1', { readOnly: true });
    s.session.installTmux();
    s.session.retryStartup();
    expect(s.named('ssh_send')).toHaveLength(1);
  });
});
