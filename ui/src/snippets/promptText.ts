import { translate } from '../i18n';
import { pushDismiss } from '../shared';
import { useStore } from '../store';

/**
 * Asks for one line of text in a layer outside the view tree, so code that is not a view can ask.
 * Resolves with the text for OK or Enter; Cancel, Escape and a click beside the card give null.
 */
export function promptText(message: string, initial: string): Promise<string | null> {
  const locale = useStore.getState().locale;
  return new Promise((resolve) => {
    const overlay = document.createElement('div');
    overlay.className = 'confirm-overlay';
    const card = document.createElement('div');
    card.className = 'confirm-card';
    card.setAttribute('role', 'dialog');
    card.setAttribute('aria-modal', 'true');
    const msg = document.createElement('div');
    msg.className = 'confirm-msg';
    msg.textContent = message;
    const input = document.createElement('input');
    input.className = 'confirm-input';
    input.type = 'text';
    input.value = initial;
    const actions = document.createElement('div');
    actions.className = 'confirm-actions';
    const cancel = document.createElement('button');
    cancel.className = 'btn';
    cancel.type = 'button';
    cancel.textContent = translate(locale, 'common.cancel');
    const ok = document.createElement('button');
    ok.className = 'btn primary';
    ok.type = 'button';
    ok.textContent = translate(locale, 'common.ok');
    actions.append(cancel, ok);
    card.append(msg, input, actions);
    overlay.append(card);

    const previous = document.activeElement;
    let done = false;
    const answer = (value: string | null) => {
      if (done) return;
      done = true;
      remove();
      overlay.remove();
      if (previous instanceof HTMLElement && previous.isConnected) previous.focus();
      resolve(value);
    };
    const remove = pushDismiss(
      () => answer(null),
      () => card,
    );
    cancel.addEventListener('click', () => answer(null));
    ok.addEventListener('click', () => answer(input.value));
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && !e.isComposing) {
        e.preventDefault();
        answer(input.value);
      }
    });
    overlay.addEventListener('click', (e) => {
      if (e.target === overlay) answer(null);
    });
    document.body.append(overlay);
    input.focus();
    input.select();
  });
}
