import type { IDisposable } from '@xterm/xterm';
import { useStore } from '../store';
import { patchCompositionHelper } from './compositionPatch';
import { isUserInput } from './keys';
import type { PaneLive } from './paneLive';
import { textToBase64 } from './pasteActions';
import type { PaneWiring } from './paneWiring';

// Output an interrupt keeps: about a screen of it, at this many bytes a cell (colours and the like).
const SKIP_KEEP_BYTES_PER_CELL = 4;

/** Sends what the user types to the pane's session, or to every pane taking a broadcast. */
export function listenForInput(live: PaneLive, wiring: PaneWiring): IDisposable[] {
  const { term } = live;
  const { services, tabId } = wiring;
  const sendInput = (data: string) => {
    const p = wiring.pane();
    if (p.readOnly || live.restoring) return;
    const prompt = isUserInput(data) && services.agents.keystroke(tabId, p.id, data);
    // An interrupt or suspend should show its prompt now, not after the output still waiting.
    if (data === '\x03' || data === '\x1a') live.queue.interrupt(term.rows * term.cols * SKIP_KEEP_BYTES_PER_CELL);
    const b64 = textToBase64(data);
    const st = useStore.getState();
    const targets = st.broadcast ? st.broadcastTargets() : live.sessionId ? [live.sessionId] : [];
    for (const id of targets) {
      if (prompt) services.bus.markPromptSubmit(id);
      void services.invoke('ssh_send', { sessionId: id, b64 }).catch(() => undefined);
    }
  };
  return [
    term.onData(sendInput),
    term.onBinary((data) => {
      if (wiring.pane().readOnly || live.restoring || !live.sessionId) return;
      void services.invoke('ssh_send', { sessionId: live.sessionId, b64: btoa(data) }).catch(() => undefined);
    }),
  ];
}

/**
 * Output waits while an input method composes: it would redraw the line under the candidate
 * window. The listeners go with the view's text area.
 */
export function holdOutputWhileComposing(live: PaneLive): void {
  const textarea = live.term.textarea;
  const onComposition = () => live.hold.noteComposing();
  const onCompositionEnd = () => live.hold.release();
  textarea?.addEventListener('compositionstart', onComposition);
  textarea?.addEventListener('compositionupdate', onComposition);
  textarea?.addEventListener('compositionend', onCompositionEnd);
  patchCompositionHelper((live.term as unknown as { _core?: { _compositionHelper?: unknown } })._core?._compositionHelper);
}
