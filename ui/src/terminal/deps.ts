import type { ReactNode } from 'react';
import type { Invoke } from '../store';
import type { Pane } from '../model';
import type { AgentStateMessage } from './osc';
import type { KeyInput } from './keys';
import type { SessionNotice } from '../bridge';
import type { BlinkSignal } from '../shared';

/** The page-wide session data bus the pane registers with. */
export interface SessionBus {
  setSessionWriter(sessionId: string, writer: (bytes: Uint8Array) => void): void;
  setSessionCloseHandler(sessionId: string, handler: (reason: string) => void): void;
  setSessionNoticeHandler(sessionId: string, handler: (notice: SessionNotice, from?: number) => void): void;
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
  /** Typed input; answers whether it submits a prompt to an agent, which the pane records. */
  keystroke(tabId: string, paneId: string, data: string): boolean;
  /** Output, once the view has drawn it. */
  output(tabId: string, paneId: string, bytes: Uint8Array): void;
  hookMessage(tabId: string, paneId: string, message: AgentStateMessage): void;
  /** The pane's shell marked the start of its prompt. */
  shellPrompt(tabId: string, paneId: string): void;
  /** The pane's session failed or ended: a prompt seen in it no longer stands. */
  forgetSeenPrompt?(tabId: string, paneId: string): void;
}

/** A request of the remote coordination bridge carried in OSC 9998. */
export interface BridgeRequest {
  id: string;
  /** The Base64 body as sent, which `mac` signs. */
  body: string;
  request: Record<string, unknown> & { reply?: string };
  mac: string;
}

export interface BridgeCodec {
  /** The request id of a bridge asking for the key to sign that request with. */
  parseBridgeKeyRequest(payload: string): string | null;
  parseBridgeRequest(payload: string): BridgeRequest | null;
  bridgeReplyLine(id: string, result: Record<string, unknown>): string;
}

/** What the pane is handed to run its session's life (connect, reconnect, snapshots). */
export interface SessionBinding {
  tabId: string;
  paneId: string;
  /** The pane record as the store has it now. */
  pane(): Pane;
  /** Fits the view to its host and answers its size. */
  fit(): { cols: number; rows: number };
  /** Binds the view to a session whose output the view has consumed up to `position`. */
  bind(
    sessionId: string,
    position: number,
    onClose: (reason: string) => void,
    onNotice: (notice: SessionNotice, from?: number) => void,
  ): void;
  /** Releases the bound session from the bus and forgets it; answers its id. */
  unbind(): string | undefined;
  currentSession(): string | undefined;
  /** Bytes of the bound session's stream the view has consumed. */
  position(): number;
  /** The stream goes on at `position` after a gap: counted from there once what came before is drawn. */
  continueAt(position: number): void;
  /** Whether output arrived since the last call. */
  takeDirty(): boolean;
  /**
   * The buffer as escape-sequence text with at most `scrollback` lines of scrollback; a view
   * that packed its buffer in the background answers with all of it.
   */
  serialize(scrollback: number): string;
  /** Writes an earlier session's output; the view's input is dropped until it is consumed. */
  writeRestored(text: string): Promise<void>;
  /** Writes a line of the application's own into the view. */
  writeLine(text: string): void;
  focus(): void;
  isMounted(): boolean;
}

export interface PaneOverlayProps {
  tabId: string;
  pane: Pane;
  tabActive: boolean;
}

export interface TerminalServices {
  invoke: Invoke;
  bus: SessionBus;
  host: HostServices;
  agents: AgentFeed;
  bridge: BridgeCodec | null;
  /** The application's own action for a key combination, or null when none is bound. */
  appKeyAction(ev: KeyInput): (() => void) | null;
  /** Starts a pane's session once its view is ready; returns a stop function. */
  startSession(binding: SessionBinding): () => void;
  /** Pills and cards of the pane's session, drawn over the view. */
  paneOverlay: ((props: PaneOverlayProps) => ReactNode) | null;
  /** Whether the cursor's blinking rests now that the user has been away a while. */
  blink: BlinkSignal;
}
