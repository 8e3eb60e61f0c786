export { listen, windowLabel, type Json } from './transport';
export {
  backend,
  call,
  command,
  plugin,
  type CallArgs,
  type CallName,
  type CommandArgs,
  type CommandName,
  type CommandResult,
  type CoordUpdateRecord,
  type Invoke,
  type PluginArgs,
  type PluginName,
} from './commands';
export { bytesToBase64, base64ToBytes, textToBase64 } from './base64';
export { ACK_BATCH_BYTES, ACK_DELAY_MS, ackConsumed, flushAck } from './ack';
export {
  BUFFER_CAP_BYTES,
  BUFFER_CLAIM_MS,
  CLOSED_IDS_CAP,
  listenSessionEvents,
  releaseSession,
  setSessionCloseHandler,
  setSessionNoticeHandler,
  setSessionWriter,
  type SessionNotice,
} from './sessionBus';
export { PROMPT_ENTER_DELAY_MS, forgetPromptSubmit, lastPromptSubmit, markPromptSubmit, sendPrompt } from './prompt';
export { startPage, type StartTarget } from './startup';
