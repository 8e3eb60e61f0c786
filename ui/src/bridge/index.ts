export { invoke, listen, windowLabel, type Json } from './transport';
export { backend } from './commands';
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
