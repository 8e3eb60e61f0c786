import {
  ackConsumed,
  call,
  markPromptSubmit,
  releaseSession,
  setSessionCloseHandler,
  setSessionNoticeHandler,
  setSessionWriter,
} from '../bridge';
import type { TerminalServices } from './deps';

/** The page bridge's command caller and session data bus, as the panes take them. */
export function terminalBridgeServices(): Pick<TerminalServices, 'invoke' | 'bus'> {
  return {
    invoke: call,
    bus: { setSessionWriter, setSessionCloseHandler, setSessionNoticeHandler, releaseSession, ackConsumed, markPromptSubmit },
  };
}
