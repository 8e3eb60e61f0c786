import { translate } from '../i18n';
import { useStore } from '../store';
import { pushDismiss } from './dismiss';

/**
 * Asks a yes/no question in a layer of its own, outside the view tree, so code that is not a
 * view can ask too. Resolves true for OK; Cancel, Escape and a click beside the card give false.
 */
export function confirmDialog(message: string): Promise<boolean> {
  // The language of the moment: a dialog already on screen keeps it.
  const locale = useStore.getState().locale;
  return new Promise((resolve) => {
    const overlay = document.createElement('div');
    overlay.className = 'confirm-overlay';
    const card = document.createElement('div');
    card.className = 'confirm-card';
    card.setAttribute('role', 'alertdialog');
    card.setAttribute('aria-modal', 'true');
    const msg = document.createElement('div');
    msg.className = 'confirm-msg';
    // textContent, never markup: messages carry names and paths from outside.
    msg.textContent = message;
    const actions = document.createElement('div');
    actions.className = 'confirm-actions';
    const cancel = document.createElement('button');
    cancel.className = 'btn';
    cancel.type = 'button';
    cancel.textContent = translate(locale, 'common.cancel');
    const ok = document.createElement('button');
    ok.className = 'btn danger';
    ok.type = 'button';
    ok.textContent = translate(locale, 'common.ok');
    actions.append(cancel, ok);
    card.append(msg, actions);
    overlay.append(card);

    const previous = document.activeElement;
    let done = false;
    const answer = (value: boolean) => {
      if (done) return;
      done = true;
      remove();
      overlay.remove();
      if (previous instanceof HTMLElement && previous.isConnected) previous.focus();
      resolve(value);
    };
    const remove = pushDismiss(
      () => answer(false),
      () => card,
    );
    cancel.addEventListener('click', () => answer(false));
    ok.addEventListener('click', () => answer(true));
    overlay.addEventListener('click', (e) => {
      if (e.target === overlay) answer(false);
    });
    document.body.append(overlay);
    cancel.focus();
  });
}
