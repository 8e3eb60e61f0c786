// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { confirmDialog, pushDismiss, pushNonModalDismiss } from '../../src/overlays';

const cleanups: (() => void)[] = [];
afterEach(() => {
  cleanups.splice(0).forEach((f) => f());
  document.body.innerHTML = '';
});

function box(...labels: string[]): HTMLElement {
  const el = document.createElement('div');
  for (const l of labels) {
    const b = document.createElement('button');
    b.textContent = l;
    el.append(b);
  }
  document.body.append(el);
  return el;
}

const key = (init: KeyboardEventInit, target: EventTarget = document.body) => {
  const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(e);
  return e;
};

describe('dismiss stack', () => {
  it.each([
    { name: 'composition flag', init: { key: 'Escape', isComposing: true } },
    { name: 'key code 229', init: { key: 'Escape', keyCode: 229 } },
  ])('Escape during composition ($name) closes nothing', ({ init }) => {
    const close = vi.fn();
    cleanups.push(pushDismiss(close, () => box('a')));
    key(init);
    expect(close).not.toHaveBeenCalled();
  });

  it('Escape closes only the top entry, one at a time', () => {
    const editor = vi.fn();
    const confirm = vi.fn();
    cleanups.push(pushDismiss(editor, () => box('e')));
    const removeConfirm = pushDismiss(confirm, () => box('c'));
    const e = key({ key: 'Escape' });
    expect(confirm).toHaveBeenCalledTimes(1);
    expect(editor).not.toHaveBeenCalled();
    expect(e.defaultPrevented).toBe(true);
    removeConfirm();
    key({ key: 'Escape' });
    expect(editor).toHaveBeenCalledTimes(1);
  });

  it.each([
    { name: 'focus outside the panel', where: 'outside', closes: false },
    { name: 'focus inside the panel', where: 'inside', closes: true },
    { name: 'focus on nothing in particular', where: 'body', closes: true },
  ])('non-modal panel: $name', ({ where, closes }) => {
    const close = vi.fn();
    const panel = box('in');
    const other = box('out');
    cleanups.push(pushNonModalDismiss(close, () => panel));
    const target = where === 'inside' ? panel.firstChild! : where === 'outside' ? other.firstChild! : document.body;
    key({ key: 'Escape' }, target);
    expect(close).toHaveBeenCalledTimes(closes ? 1 : 0);
  });

  it('Tab wraps inside a modal container in both directions', () => {
    const el = box('first', 'middle', 'last');
    const [first, , last] = [...el.querySelectorAll('button')];
    cleanups.push(pushDismiss(() => undefined, () => el));
    last.focus();
    expect(key({ key: 'Tab' }, last).defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(first);
    expect(key({ key: 'Tab', shiftKey: true }, first).defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(last);
    const outside = box('elsewhere').firstChild as HTMLElement;
    outside.focus();
    key({ key: 'Tab' }, outside);
    expect(document.activeElement).toBe(first);
  });
});

describe('confirmDialog', () => {
  it.each([
    { name: 'OK', act: () => (document.querySelector('.btn.danger') as HTMLElement).click(), want: true },
    { name: 'Cancel', act: () => (document.querySelector('.confirm-actions .btn') as HTMLElement).click(), want: false },
    { name: 'Escape', act: () => key({ key: 'Escape' }), want: false },
    { name: 'a click beside the card', act: () => (document.querySelector('.confirm-overlay') as HTMLElement).click(), want: false },
  ])('$name answers $want and removes the layer', async ({ act, want }) => {
    const answer = confirmDialog('Delete <b>"x"</b>?\nSure?');
    expect(document.querySelector('.confirm-msg')?.textContent).toBe('Delete <b>"x"</b>?\nSure?');
    expect(document.activeElement?.textContent).toBe('취소');
    act();
    await expect(answer).resolves.toBe(want);
    expect(document.querySelector('.confirm-overlay')).toBeNull();
  });

  it('Escape answers the dialog over the editor, not the editor', async () => {
    const editor = vi.fn();
    cleanups.push(pushDismiss(editor, () => box('e')));
    const answer = confirmDialog('Sure?');
    key({ key: 'Escape' });
    await expect(answer).resolves.toBe(false);
    expect(editor).not.toHaveBeenCalled();
  });

  it('Tab cycles between Cancel and OK', () => {
    void confirmDialog('Sure?');
    const [cancel, ok] = [...document.querySelectorAll('.confirm-actions button')] as HTMLElement[];
    key({ key: 'Tab' }, cancel);
    expect(document.activeElement).toBe(cancel);
    ok.focus();
    key({ key: 'Tab' }, ok);
    expect(document.activeElement).toBe(cancel);
    key({ key: 'Escape' });
  });
});
