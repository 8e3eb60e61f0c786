import type { Terminal } from '@xterm/xterm';
import type { Invoke } from '../store';
import type { AgentStateMessage } from './osc';
import type { BridgeCodec, BridgeRequest } from './deps';
import { parseAgentStateOsc, parseClipboardOsc, parseShellIntegrationOsc, parseWorkingFolderOsc, TMUX_MISSING_PAYLOAD } from './osc';
import type { ShellMarks } from './marks';
import { textToBase64 } from './pasteActions';

export interface OscContext {
  marks: ShellMarks;
  invoke: Invoke;
  bridge: BridgeCodec | null;
  currentCwd(): string | undefined;
  setCwd(cwd: string): void;
  setTmuxMissing(): void;
  hookMessage(message: AgentStateMessage): void;
  /** The shell marked the start of its prompt. */
  shellPrompt(): void;
  copyToClipboard(text: string): void;
  currentSession(): string | undefined;
  /** The pane's server id when it is an SSH pane ("" without a saved server). */
  sshServerId(): string | undefined;
}

/** Registers the pane's handlers for the operating-system commands it takes out of its output. */
export function installOscHandlers(term: Terminal, ctx: OscContext): { dispose(): void }[] {
  const p = term.parser;
  // Output printed again (a redraw, a scrolled-back replay, `cat` of a log) must not run a
  // request twice, so each id is answered once per pane.
  const seenIds = new Set<string>();
  return [
    // A full reset throws the buffer away without telling its markers, which would keep it alive
    // and point at lines that are gone.
    p.registerEscHandler({ final: 'c' }, () => {
      ctx.marks.dispose();
      return false;
    }),
    p.registerOscHandler(7, (payload) => {
      const path = parseWorkingFolderOsc(payload);
      if (path === undefined) return false;
      if (path !== null && path !== ctx.currentCwd()) ctx.setCwd(path);
      ctx.marks.addPrompt();
      ctx.shellPrompt();
      return true;
    }),
    p.registerOscHandler(133, (payload) => {
      const mark = parseShellIntegrationOsc(payload);
      if (mark === 'prompt') {
        ctx.marks.addPrompt();
        ctx.shellPrompt();
      } else if (mark === 'outputStart') ctx.marks.outputStarted();
      else if (mark === 'outputEnd') ctx.marks.outputEnded();
      return true;
    }),
    p.registerOscHandler(52, (payload) => {
      const text = parseClipboardOsc(payload);
      if (text !== null) ctx.copyToClipboard(text);
      return true;
    }),
    p.registerOscHandler(9999, (payload) => {
      if (payload === TMUX_MISSING_PAYLOAD) {
        ctx.setTmuxMissing();
        return true;
      }
      const message = parseAgentStateOsc(payload);
      if (!message) return false;
      ctx.hookMessage(message);
      return true;
    }),
    p.registerOscHandler(9998, (payload) => {
      const serverId = ctx.sshServerId();
      // Only a bridge on a saved server can sign a request the back end can check. Anything else
      // is text some program printed: it is swallowed unseen and never answered.
      if (!serverId) return true;
      const keyId = ctx.bridge?.parseBridgeKeyRequest(payload);
      if (keyId) {
        // The back end decides whether this pane may have a key; nothing is answered in the pane.
        const session = ctx.currentSession();
        if (session) void ctx.invoke('coord_bridge_key', { sessionId: session, id: keyId }).catch(() => undefined);
        return true;
      }
      const parsed = ctx.bridge?.parseBridgeRequest(payload);
      if (!parsed || !ctx.bridge) return false;
      if (seenIds.has(parsed.id)) return true;
      seenIds.add(parsed.id);
      if (seenIds.size > SEEN_IDS_KEPT) seenIds.delete(seenIds.values().next().value as string);
      const session = ctx.currentSession();
      if (session) void answerBridge(ctx, ctx.bridge, session, serverId, parsed);
      return true;
    }),
  ];
}

const SEEN_IDS_KEPT = 1024;

async function answerBridge(ctx: OscContext, bridge: BridgeCodec, session: string, serverId: string, parsed: BridgeRequest): Promise<void> {
  const { id, body, mac, request } = parsed;
  let result: Record<string, unknown>;
  try {
    result = ((await ctx.invoke('coord_dispatch', { sessionId: session, id, body, mac })) ?? {}) as Record<string, unknown>;
  } catch {
    // Whether the back end checked the signature before failing is unknown, so nothing answers.
    return;
  }
  // A request the back end refused, or one whose bridge has given up, is answered nowhere.
  if (result.silent !== false || ctx.currentSession() !== session) return;
  if (request.reply === 'file') {
    const display = typeof result.display === 'string' ? result.display : '';
    await ctx.invoke('coord_reply_file', { serverId, id, ok: Boolean(result.ok), text: display }).catch(() => undefined);
    return;
  }
  await ctx.invoke('ssh_send', { sessionId: session, b64: textToBase64(bridge.bridgeReplyLine(id, result)) }).catch(() => undefined);
}
