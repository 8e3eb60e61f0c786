import {
  ackConsumed,
  call,
  markPromptSubmit,
  releaseSession,
  setSessionCloseHandler,
  setSessionNoticeHandler,
  setSessionWriter,
} from '../bridge';
import { configureTerminal } from './configure';
import type { TerminalDeps } from './deps';

/** Hands the panes the page bridge's command caller and session data bus, plus any further services. */
export function connectTerminalToBridge(more: Partial<Omit<TerminalDeps, 'invoke' | 'bus'>> = {}): void {
  configureTerminal({
    ...more,
    invoke: call,
    bus: { setSessionWriter, setSessionCloseHandler, setSessionNoticeHandler, releaseSession, ackConsumed, markPromptSubmit },
  });
}
