import type { Pane, Server } from '../model';
import type { AppState, Invoke } from '../store';
import type { SessionBinding } from '../terminal';
import { base64ToBytes, textToBase64, type SessionNotice } from '../bridge';
import { translate, type MessageKey, type MessageValues } from '../i18n';
import { classifyConnectError, errorText } from './connectError';
import { buildConnectParams, buildLocalParams, type ViewSize } from './params';
import { passwordTarget } from './passwordTarget';
import { endsReconnectLoop, reconnectDelayMs } from './reconnect';
import { restoredText, SNAPSHOT_INTERVAL_MS, SNAPSHOT_SCROLLBACK_LINES, snapshotText } from './snapshot';
import type { PaneSessionUi } from './sessionUi';
import { TMUX_INSTALL, withoutTmux } from './tmux';

export const SERVER_MISSING = 'server profile not found';
/** The end reason of a daemon-held session that another window attached. */
export const TAKEN_OVER = 'taken over';
const GAP_TOAST_MS = 7000;
const RED = '\x1b[31m';
const YELLOW = '\x1b[33m';
const GREY = '\x1b[90m';
const DIM = '\x1b[2m';

export type SessionStore = Pick<AppState, 'servers' | 'settings' | 'locale' | 'setPane' | 'closePane' | 'showToast' | 'secretNotSaved'>;

export interface SessionEnv {
  invoke: Invoke;
  store(): SessionStore;
  confirm(message: string): Promise<boolean>;
  ui: { patch(paneId: string, patch: Partial<PaneSessionUi>): void; forget(paneId: string): void };
  /** Agent tracking lets go of a prompt it saw in the pane. */
  forgetSeenPrompt(tabId: string, paneId: string): void;
  /** Ids of the panes saved by the previous page; only those may take back a snapshot. */
  savedPaneIds: ReadonlySet<string>;
}

interface ReconnectLoop {
  n: number;
  active: boolean;
  timer: ReturnType<typeof setTimeout> | null;
}

interface ReattachResult {
  from: number;
  lost: boolean;
}

const ignore = (): void => undefined;

function asReattach(value: unknown): ReattachResult | null {
  if (value === null || typeof value !== 'object') return null;
  const { from, lost } = value as { from?: unknown; lost?: unknown };
  if (typeof from !== 'number' || !Number.isSafeInteger(from) || from < 0) return null;
  return { from, lost: lost === true };
}

/** One pane's life with its back-end sessions: connect, bind, end, reconnect and snapshots. */
export class PaneSession {
  private loop: ReconnectLoop = { n: 0, active: false, timer: null };
  private daemonSessionId: string | undefined;
  private panePassword: string | undefined;
  private restored = false;
  private snapshotTimer: ReturnType<typeof setInterval> | null = null;
  private readonly saveNow = () => void this.saveSnapshot();

  constructor(
    private readonly view: SessionBinding,
    private readonly env: SessionEnv,
  ) {
    const pane = view.pane();
    this.daemonSessionId = pane.daemonSessionId;
    this.panePassword = pane.password;
  }

  get paneId(): string {
    return this.view.paneId;
  }

  start(): void {
    this.snapshotTimer = setInterval(this.saveNow, SNAPSHOT_INTERVAL_MS);
    window.addEventListener('pagehide', this.saveNow);
    void this.restoreSnapshot().then(async () => {
      if (!this.view.isMounted()) return;
      try {
        await this.connectPane();
      } catch (e) {
        this.handleConnectError(errorText(e));
      }
    });
  }

  /** The pane is going away: a last snapshot, then nothing more runs. */
  stop(): void {
    this.stopLoop();
    if (this.snapshotTimer) clearInterval(this.snapshotTimer);
    this.snapshotTimer = null;
    window.removeEventListener('pagehide', this.saveNow);
    void this.saveSnapshot();
    this.env.ui.forget(this.paneId);
  }

  /** Connects by pane kind and binds the session; null when a password card opened instead. */
  async connectPane(password?: string): Promise<string | null> {
    const size = this.view.fit();
    return this.view.pane().kind === 'ssh' ? this.connectSsh(size, password) : this.connectLocal(size);
  }

  private serverRecord(): Server | undefined {
    const pane = this.view.pane();
    return this.store().servers.find((s) => s.id === pane.serverId) ?? pane.adhoc;
  }

  private hasSecret(serverId: string): Promise<boolean> {
    // When the store cannot be asked, connecting decides: the back end reports what is missing.
    return this.env.invoke('has_secret', { serverId }).then(
      (v) => v !== false,
      () => true,
    );
  }

  private async connectSsh(size: ViewSize, password: string | undefined): Promise<string | null> {
    const server = this.serverRecord();
    if (!server) throw new Error(SERVER_MISSING);
    const known = password ?? this.panePassword;
    const target = await passwordTarget(server, Boolean(known), this.store().servers, (id) => this.hasSecret(id));
    if (target) {
      this.openPasswordCard(target.server, target.jump, false);
      return null;
    }
    const params = buildConnectParams(server, this.view.pane(), size, known, this.store().settings);
    const sessionId = String(await this.env.invoke('ssh_connect', { params }));
    return this.bindSession(sessionId, 0, size);
  }

  private async connectLocal(size: ViewSize): Promise<string | null> {
    const pane = this.view.pane();
    const { invoke } = this.env;
    let candidate = this.daemonSessionId;
    if (!candidate && pane.pinKey) {
      const owned = await invoke('scrollback_session', { id: pane.id, owner: pane.pinKey }).catch(() => null);
      if (typeof owned === 'string' && owned !== '') candidate = owned;
    }
    if (candidate) {
      const saved = await invoke('scrollback_position', { id: pane.id, session: candidate }).catch(() => null);
      const since = typeof saved === 'number' ? saved : null;
      const result = asReattach(await invoke('local_reattach', { sessionId: candidate, since }).catch(() => null));
      if (result) {
        if (result.lost) this.showReplayGap();
        this.daemonSessionId = candidate;
        this.setPane({ daemonSessionId: candidate });
        // The daemon replays what followed the snapshot, so the old output simply continues.
        this.restored = false;
        return this.bindSession(candidate, result.from, size);
      }
    }
    const params = buildLocalParams(pane, size, this.store().settings, this.store().servers);
    const sessionId = String(await invoke('local_connect', { params }));
    invoke('session_is_daemon', { sessionId }).then((held) => {
      if (held !== true || !this.view.isMounted()) return;
      this.daemonSessionId = sessionId;
      this.setPane({ daemonSessionId: sessionId });
    }, ignore);
    return this.bindSession(sessionId, 0, size);
  }

  private bindSession(sessionId: string, position: number, size: ViewSize): string | null {
    if (this.restored) {
      this.restored = false;
      this.view.writeLine(`${DIM}── ${this.t('term.prevSession')} ──`);
    }
    if (!this.view.isMounted()) {
      this.env.invoke('ssh_disconnect', { sessionId }).catch(ignore);
      return null;
    }
    // A pane holds one session: one left bound by a connect that overlapped this one goes.
    const previous = this.view.unbind();
    if (previous && previous !== sessionId) this.env.invoke('ssh_disconnect', { sessionId: previous }).catch(ignore);
    this.view.bind(
      sessionId,
      position,
      (reason) => this.onSessionClosed(sessionId, reason),
      (notice, from) => this.onSessionNotice(sessionId, notice, from),
    );
    this.setPane({ sessionId, status: 'connected', cols: size.cols, rows: size.rows });
    return sessionId;
  }

  /** Lets the bound session go: released from the bus, closed, forgotten. */
  private dropSession(): void {
    const old = this.view.unbind();
    if (old) this.env.invoke('ssh_disconnect', { sessionId: old }).catch(ignore);
  }

  private dropThisSession(sessionId: string): void {
    if (this.view.currentSession() === sessionId) this.view.unbind();
    this.env.invoke('ssh_disconnect', { sessionId }).catch(ignore);
  }

  private showReplayGap(): void {
    const gap = this.t('term.replayGap');
    this.view.writeLine(`${DIM}── ${gap} ──`);
    this.store().showToast(gap, GAP_TOAST_MS, 'warn');
  }

  private onSessionNotice(sessionId: string, notice: SessionNotice, from?: number): void {
    if (this.view.currentSession() !== sessionId || !this.view.isMounted()) return;
    if (notice === 'replayGap') {
      // What was lost is not in the stream: a later re-attach asks from where the replay began.
      if (from !== undefined) this.view.continueAt(from);
      this.showReplayGap();
      return;
    }
    const cut = this.t('term.inputCut');
    this.view.writeLine(`${YELLOW}── ${cut} ──`);
    this.store().showToast(cut, GAP_TOAST_MS, 'warn');
  }

  private onSessionClosed(sessionId: string, reason: string): void {
    if (this.view.currentSession() !== sessionId || !this.view.isMounted()) return;
    if (reason === 'eof' || reason === 'disconnected') {
      this.store().closePane(this.view.tabId, this.paneId);
      return;
    }
    if (reason === TAKEN_OVER) {
      // Reconnecting would take the session back from the window that has it now, and so on.
      this.view.unbind();
      this.env.forgetSeenPrompt(this.view.tabId, this.paneId);
      this.view.writeLine(`${GREY}── ${this.t('term.takenOver')} ──`);
      this.setPane({ status: 'closed', agentState: undefined });
      return;
    }
    if (this.store().settings?.autoReconnect !== false) {
      this.startLoop();
      return;
    }
    this.env.forgetSeenPrompt(this.view.tabId, this.paneId);
    this.setPane({ status: 'closed', agentState: undefined });
  }

  handleConnectError(error: string): void {
    if (!this.view.isMounted()) return;
    const failure = classifyConnectError(error);
    if (failure.kind === 'hostKeyChanged') {
      const { host, port, detail } = failure;
      this.setPane({ status: 'error', error: 'host key changed' });
      this.view.writeLine(`${RED}${this.t('hostkey.warn')}`);
      if (detail) this.view.writeLine(`${RED}${this.t('hostkey.offered', { fp: detail })}`);
      const question = this.t('hostkey.confirm', { host }) + (detail ? `\n\n${this.t('hostkey.offered', { fp: detail })}` : '');
      void this.env.confirm(question).then(async (yes) => {
        if (!yes || !this.view.isMounted()) return;
        await this.env.invoke('forget_host_key', { host, port }).catch(ignore);
        await this.reconnect();
      });
      return;
    }
    if (failure.kind === 'hostKeyUnknown') {
      const { host, port, detail } = failure;
      this.setPane({ status: 'error', error: 'host not trusted yet' });
      this.view.writeLine(`${YELLOW}${this.t('hostkey.unknownTitle', { host })}`);
      void this.env.confirm(this.t('hostkey.unknown', { host, fp: detail })).then(async (yes) => {
        if (!yes || !this.view.isMounted()) return;
        try {
          await this.env.invoke('trust_host_key', { host, port, detail });
        } catch (e) {
          this.store().showToast(errorText(e), 5000, 'warn');
          return;
        }
        await this.reconnect();
      });
      return;
    }
    this.env.forgetSeenPrompt(this.view.tabId, this.paneId);
    this.setPane({ status: 'error', error: failure.message, agentState: undefined });
    this.view.writeLine(`${RED}${this.t('term.connectionFailed', { err: failure.message })}`);
    if (!failure.passwordRejected || this.view.pane().kind !== 'ssh') return;
    if (failure.jumpServerId !== null) {
      const jump = this.store().servers.find((s) => s.id === failure.jumpServerId);
      if (jump) this.openPasswordCard(jump, true, true);
      return;
    }
    const own = this.serverRecord();
    if (own) this.openPasswordCard(own, false, true);
  }

  private openPasswordCard(server: Server, jump: boolean, retry: boolean): void {
    this.stopLoop();
    this.setPane({ status: 'closed', agentState: undefined });
    this.env.ui.patch(this.paneId, { passwordCard: { server, jump, retry } });
  }

  closePasswordCard(): void {
    this.env.ui.patch(this.paneId, { passwordCard: null });
  }

  async submitPassword(card: { server: Server; jump: boolean }, value: string, save: boolean): Promise<void> {
    if (value === '') return;
    if (card.jump || save) {
      await this.env.invoke('set_secret', { serverId: card.server.id, secret: value }).catch((e: unknown) => this.store().secretNotSaved(e));
    }
    this.closePasswordCard();
    if (card.jump) {
      await this.reconnect();
      return;
    }
    this.panePassword = value;
    this.setPane({ password: value });
    await this.reconnect(value);
  }

  /** A reconnect the user asked for: the ended card, the password card, a server-key decision. */
  async reconnect(password?: string): Promise<void> {
    if (!this.view.isMounted()) return;
    this.stopLoop();
    this.dropSession();
    this.setPane({ status: 'connecting' });
    this.view.writeLine(`${GREY}[${this.t('term.reconnecting')}]`);
    try {
      await this.connectPane(password);
      this.view.focus();
    } catch (e) {
      this.handleConnectError(errorText(e));
    }
  }

  startLoop(): void {
    if (this.loop.active) return;
    this.loop = { n: 0, active: true, timer: null };
    void this.attempt(this.loop);
  }

  /** The pill's Cancel. */
  cancelLoop(): void {
    this.stopLoop();
    this.setPane({ status: 'closed' });
  }

  private stopLoop(): void {
    const loop = this.loop;
    if (loop.timer) clearTimeout(loop.timer);
    loop.timer = null;
    if (!loop.active) return;
    loop.active = false;
    this.env.ui.patch(this.paneId, { retryAttempt: null });
  }

  private async attempt(loop: ReconnectLoop): Promise<void> {
    loop.timer = null;
    if (!this.view.isMounted() || !loop.active) return;
    loop.n += 1;
    this.env.ui.patch(this.paneId, { retryAttempt: loop.n });
    this.setPane({ status: 'connecting' });
    this.view.writeLine(`${GREY}[${this.t('term.reconnectAttempt', { n: loop.n })}]`);
    this.dropSession();
    try {
      const sessionId = await this.connectPane(this.panePassword);
      if (!loop.active || !this.view.isMounted()) {
        // Cancelled while connecting: the cancel wins and the new session goes.
        if (sessionId) {
          this.dropThisSession(sessionId);
          this.setPane({ status: 'closed' });
        }
        return;
      }
      this.stopLoop();
      this.view.focus();
    } catch (e) {
      const error = errorText(e);
      const cancelled = !loop.active;
      if (cancelled || endsReconnectLoop(error, loop.n)) {
        this.stopLoop();
        if (!cancelled) this.handleConnectError(error);
        return;
      }
      loop.timer = setTimeout(() => void this.attempt(loop), reconnectDelayMs(loop.n));
    }
  }

  /** Types a line into the bound session on the user's behalf (the tmux pill). */
  private typeLine(text: string): void {
    const sessionId = this.view.currentSession();
    if (!sessionId || this.view.pane().readOnly) return;
    this.env.invoke('ssh_send', { sessionId, b64: textToBase64(`${text}\n`) }).catch(ignore);
    this.view.focus();
  }

  installTmux(): void {
    this.typeLine(TMUX_INSTALL);
  }

  retryStartup(): void {
    const startup = this.serverRecord()?.startup;
    if (startup) this.typeLine(startup);
  }

  runWithoutTmux(): void {
    this.setPane({ tmuxMissing: undefined });
    const command = withoutTmux(this.view.pane().launchStartup ?? this.serverRecord()?.startup ?? '').trim();
    if (command) this.typeLine(command);
  }

  dismissTmux(): void {
    this.setPane({ tmuxMissing: undefined });
  }

  async saveSnapshot(): Promise<void> {
    if (this.store().settings?.persistScrollback === false) return;
    const sessionId = this.view.currentSession();
    if (!sessionId || !this.view.takeDirty()) return;
    let text: string | null;
    try {
      text = snapshotText(this.view.serialize(SNAPSHOT_SCROLLBACK_LINES));
    } catch {
      return;
    }
    if (text === null) return;
    // A position only means something for the daemon session it was counted in.
    const daemon = this.daemonSessionId === sessionId ? sessionId : null;
    await this.env
      .invoke('scrollback_save', {
        id: this.paneId,
        b64: textToBase64(text),
        session: daemon,
        pos: daemon ? this.view.position() : null,
        owner: this.view.pane().pinKey ?? null,
      })
      .catch(ignore);
  }

  private async restoreSnapshot(): Promise<void> {
    if (this.store().settings?.persistScrollback === false || !(await this.snapshotIsOurs())) return;
    const b64 = await this.env.invoke('scrollback_load', { id: this.paneId }).catch(() => null);
    if (!this.view.isMounted()) return;
    const text = restoredText(b64, base64ToBytes);
    if (text === null) return;
    try {
      await this.view.writeRestored(text);
      this.restored = true;
    } catch {
      // the view was disposed while writing
    }
  }

  /**
   * A snapshot file is named only by pane id, and a new pane may be given an id an earlier
   * page used: only a pane restored under its saved id, with the owner it was saved for, reads it.
   */
  private async snapshotIsOurs(): Promise<boolean> {
    const pane = this.view.pane();
    if (!this.env.savedPaneIds.has(pane.id)) return false;
    if (!pane.pinKey) return true;
    const owned = await this.env.invoke('scrollback_session', { id: pane.id, owner: pane.pinKey }).catch(() => null);
    return typeof owned === 'string' && owned !== '';
  }

  private store(): SessionStore {
    return this.env.store();
  }

  private setPane(patch: Partial<Pane>): void {
    if (this.view.isMounted()) this.store().setPane(this.view.tabId, this.paneId, patch);
  }

  private t(key: MessageKey, values?: MessageValues): string {
    return translate(this.store().locale, key, values);
  }
}
