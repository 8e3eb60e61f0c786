import { translate } from '../i18n';
import { useStore } from '../store';
import { pushDismiss } from './dismiss';

export interface DialogLayer<T> {
  message: string;
  role: 'alertdialog' | 'dialog';
  okClass: string;
  /** What OK answers. */
  ok: () => T;
  /** What Cancel, Escape and a click beside the card answer. */
  cancelled: T;
  /** An element shown under the message, focused instead of Cancel. */
  body?: HTMLElement;
  /** Hands over the answering function, for keys inside `body`. */
  bind?: (answer: (value: T) => void) => void;
}

/**
 * A question in a layer of its own, outside the view tree, so code that is not a view can ask.
 * The button texts are those of the language at the moment it opens.
 */
export function openDialogLayer<T>(d: DialogLayer<T>): Promise<T> {
  const locale = useStore.getState().locale;
  return new Promise((resolve) => {
    const overlay = document.createElement('div');
    overlay.className = 'confirm-overlay';
    const card = document.createElement('div');
    card.className = 'confirm-card';
    card.setAttribute('role', d.role);
    card.setAttribute('aria-modal', 'true');
    const msg = document.createElement('div');
    msg.className = 'confirm-msg';
    // textContent, never markup: messages carry names and paths from outside.
    msg.textContent = d.message;
    const actions = document.createElement('div');
    actions.className = 'confirm-actions';
    const cancel = document.createElement('button');
    cancel.className = 'btn';
    cancel.type = 'button';
    cancel.textContent = translate(locale, 'common.cancel');
    const ok = document.createElement('button');
    ok.className = d.okClass;
    ok.type = 'button';
    ok.textContent = translate(locale, 'common.ok');
    actions.append(cancel, ok);
    card.append(msg, ...(d.body ? [d.body] : []), actions);
    overlay.append(card);

    let done = false;
    const answer = (value: T) => {
      if (done) return;
      done = true;
      // Removing the entry gives the focus back to where it was when the question opened.
      remove();
      overlay.remove();
      resolve(value);
    };
    const remove = pushDismiss(
      () => answer(d.cancelled),
      () => card,
    );
    cancel.addEventListener('click', () => answer(d.cancelled));
    ok.addEventListener('click', () => answer(d.ok()));
    overlay.addEventListener('click', (e) => {
      if (e.target === overlay) answer(d.cancelled);
    });
    d.bind?.(answer);
    document.body.append(overlay);
    (d.body ?? cancel).focus();
  });
}
