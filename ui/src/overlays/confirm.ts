import { openDialogLayer } from './dialogLayer';

/** Asks a yes/no question in a layer of its own. Resolves true for OK; Cancel, Escape and a click beside the card give false. */
export function confirmDialog(message: string): Promise<boolean> {
  return openDialogLayer({ message, role: 'alertdialog', okClass: 'btn danger', ok: () => true, cancelled: false });
}
