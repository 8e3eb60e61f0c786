import { openDialogLayer } from '../overlays';

/** Asks for one line of text. Resolves with the text for OK or Enter; Cancel, Escape and a click beside the card give null. */
export function promptText(message: string, initial: string): Promise<string | null> {
  const input = document.createElement('input');
  input.className = 'confirm-input';
  input.type = 'text';
  input.value = initial;
  const asked = openDialogLayer<string | null>({
    message,
    role: 'dialog',
    okClass: 'btn primary',
    ok: () => input.value,
    cancelled: null,
    body: input,
    bind: (answer) =>
      input.addEventListener('keydown', (e) => {
        if (e.key !== 'Enter' || e.isComposing) return;
        e.preventDefault();
        answer(input.value);
      }),
  });
  input.select();
  return asked;
}
