import { createContext, useContext } from 'react';
import type { TerminalServices } from './deps';
import { ALWAYS_BLINKING } from '../shared';

// What a pane drawn outside the page's start-up (a test, a window without the back end) gets:
// commands fail and the rest does nothing.
export const DETACHED_TERMINAL_SERVICES: TerminalServices = {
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

const TerminalServicesContext = createContext<TerminalServices>(DETACHED_TERMINAL_SERVICES);

/** Hands the panes below it the services the page's start-up built. */
export const TerminalServicesProvider = TerminalServicesContext.Provider;

export function useTerminalServices(): TerminalServices {
  return useContext(TerminalServicesContext);
}
