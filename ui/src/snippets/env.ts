// The running page's way of sending a snippet: the bridge, the store's shell and the text prompt.
import { command, sendPrompt, textToBase64 } from '../bridge';
import { translate } from '../i18n';
import { useStore } from '../store';
import { promptText } from './promptText';
import type { RunEnv } from './run';

/** The program local panes run: the chosen default shell, else the login shell. */
export function localShellProgram(): string {
  const s = useStore.getState();
  return (s.settings?.defaultShell ?? '').trim() || s.loginShell || '';
}

export function pageRunEnv(): RunEnv {
  return {
    ask: promptText,
    defaultQuestion: translate(useStore.getState().locale, 'snippet.askDefault'),
    localShell: localShellProgram(),
    send: async (sessionId, text) => {
      await command('ssh_send', { sessionId, b64: textToBase64(text) });
    },
    sendPrompt,
  };
}
