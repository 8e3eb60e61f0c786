import type { Invoke } from '../store';
import type { Pane } from '../model';
import type { AgentStateMessage } from './osc';
import type { KeyInput } from './keys';

/** The page-wide session data bus the pane registers with. */
export interface SessionBus {
  setSessionWriter(sessionId: string, writer: (bytes: Uint8Array) => void): void;
  setSessionCloseHandler(sessionId: string, handler: (reason: string) => void): void;
  releaseSession(sessionId: string): void;
  ackConsumed(sessionId: string, bytes: number): void;
  markPromptSubmit(sessionId: string): void;
}

/** Clipboard, address opener and sounds served by the host application. */
export interface HostServices {
  readClipboardText(): Promise<string>;
  writeClipboardText(text: string): Promise<void>;
  openAddress(address: string): Promise<void>;
  playNotifySound(sound: string, volume: number): void;
}

/** Agent tracking, fed by the pane. */
export interface AgentFeed {
  keystroke(tabId: string, paneId: string, data: string): void;
  output(tabId: string, paneId: string, bytes: Uint8Array): void;
  hookMessage(tabId: string, paneId: string, message: AgentStateMessage): void;
}

/** A request of the remote coordination bridge carried in OSC 9998. */
export interface BridgeRequest {
  id: string;
  request: Record<string, unknown> & { reply?: string };
}

export interface BridgeCodec {
  parseBridgeRequest(payload: string): BridgeRequest | null;
  bridgeReplyLine(id: string, result: Record<string, unknown>): string;
}

/** What the pane is handed to run its session's life (connect, reconnect, snapshots). */
export interface SessionBinding {
  tabId: string;
  pane: Pane;
  cols: number;
  rows: number;
  /** Binds the view to a session: registers its writer and close handler. */
  bind(sessionId: string): void;
  /** Writes a line of the application's own into the view. */
  writeLine(text: string): void;
  isMounted(): boolean;
}

export interface TerminalDeps {
  invoke: Invoke;
  bus: SessionBus;
  host: HostServices;
  agents: AgentFeed;
  bridge: BridgeCodec | null;
  /** The application's own action for a key combination, or null when none is bound. */
  appKeyAction(ev: KeyInput): (() => void) | null;
  /** Starts a pane's session once its view is ready; returns a stop function. */
  startSession(binding: SessionBinding): () => void;
}
