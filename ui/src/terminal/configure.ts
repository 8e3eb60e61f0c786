import type { TerminalDeps } from './deps';
import { ALWAYS_BLINKING } from '../shared';

// Panes are drawn before the bridge is up; the page's start-up hands over the real
// services once it is. Until then commands fail and the rest does nothing.
let deps: TerminalDeps = {
  invoke: (cmd) => Promise.reject(new Error(`back end not connected: ${cmd}`)),
  bus: {
    setSessionWriter: () => undefined,
    setSessionCloseHandler: () => undefined,
    setSessionNoticeHandler: () => undefined,
    releaseSession: () => undefined,
    ackConsumed: () => undefined,
    markPromptSubmit: () => undefined,
  },
  host: {
    readClipboardText: () => Promise.reject(new Error('no host clipboard')),
    writeClipboardText: () => Promise.reject(new Error('no host clipboard')),
    openAddress: () => Promise.reject(new Error('no opener')),
    playNotifySound: () => undefined,
  },
  agents: { keystroke: () => false, output: () => undefined, hookMessage: () => undefined, shellPrompt: () => undefined },
  bridge: null,
  appKeyAction: () => null,
  startSession: () => () => undefined,
  paneOverlay: null,
  blink: ALWAYS_BLINKING,
};

export function configureTerminal(next: Partial<TerminalDeps>): void {
  deps = { ...deps, ...next };
}

export function terminalDeps(): TerminalDeps {
  return deps;
}
