// @vitest-environment jsdom
// Where the keyboard goes as layers open and close: into a dialog as it opens, and back to what had
// it (a terminal, here a plain text area) when it closes, so nothing typed is lost or sent to a
// shell hidden behind a dialog.
import { act, useRef, useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Tab } from '../../src/model';
import { confirmDialog, pushDismiss, pushNonModalDismiss, useMenuDismiss, useModalDialog } from '../../src/overlays';
import { useStore } from '../../src/store';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
let terminal: HTMLTextAreaElement;

type Layer = 'menu' | 'dialog' | 'plainDialog' | 'other';
let setLayers: (l: Layer[]) => void = () => undefined;

function Dialog({ name, autoFocusField }: { name: string; autoFocusField: boolean }) {
  const ref = useRef<HTMLDivElement>(null);
  useModalDialog(() => setLayers([]), ref);
  return (
    <div ref={ref} data-layer={name}>
      <button type="button">close</button>
      <input aria-label={`${name} field`} autoFocus={autoFocusField} />
    </div>
  );
}

function Menu() {
  const ref = useRef<HTMLDivElement>(null);
  useMenuDismiss(true, () => setLayers([]), ref);
  return (
    <div ref={ref} data-layer="menu">
      <button type="button" onClick={() => setLayers(['dialog'])}>
        Open dialog
      </button>
    </div>
  );
}

function Page() {
  const [layers, set] = useState<Layer[]>([]);
  setLayers = set;
  return (
    <>
      {layers.includes('menu') && <Menu />}
      {layers.includes('dialog') && <Dialog name="dialog" autoFocusField />}
      {layers.includes('plainDialog') && <Dialog name="plainDialog" autoFocusField={false} />}
      {layers.includes('other') && <Dialog name="other" autoFocusField />}
    </>
  );
}

/** Shows these layers and lets the focus settle: it is given back once the closing event is over. */
const show = async (layers: Layer[]) => {
  act(() => setLayers(layers));
  await settled();
};
const settled = () => act(() => new Promise<void>((r) => setTimeout(r, 0)));
const field = (name: string) => document.querySelector(`[aria-label="${name} field"]`);

beforeEach(() => {
  terminal = document.createElement('textarea');
  document.body.append(terminal);
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  act(() => root.render(<Page />));
  terminal.focus();
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  terminal.remove();
});

describe('focus across a dialog', () => {
  it.each([
    { name: 'the field marked autoFocus', layer: 'dialog' as const, want: () => field('dialog') },
    { name: 'its first focusable element', layer: 'plainDialog' as const, want: () => document.querySelector('[data-layer=plainDialog] button') },
  ])('takes the keyboard as it opens ($name) and gives it back to the terminal', async ({ layer, want }) => {
    await show([layer]);
    expect(document.activeElement).toBe(want());
    await show([]);
    expect(document.activeElement).toBe(terminal);
  });

  it('opened from a menu item, gives the keyboard back to what had it before the menu', async () => {
    await show(['menu']);
    const item = document.querySelector<HTMLElement>('[data-layer=menu] button')!;
    item.focus();
    act(() => item.click());
    await settled();
    expect(document.activeElement).toBe(field('dialog'));
    await show([]);
    expect(document.activeElement).toBe(terminal);
  });

  it('closing as the next dialog opens leaves the keyboard in the next one, and it returns to the terminal after', async () => {
    await show(['dialog']);
    await show(['other']);
    expect(document.activeElement).toBe(field('other'));
    await show([]);
    expect(document.activeElement).toBe(terminal);
  });

  it('leaves alone a focus that moved on by itself', async () => {
    await show(['dialog']);
    const elsewhere = document.createElement('input');
    document.body.append(elsewhere);
    elsewhere.focus();
    await show([]);
    expect(document.activeElement).toBe(elsewhere);
    elsewhere.remove();
  });
});

describe('focus across a list that stays on screen', () => {
  it('closing it while its own field has the focus leaves the focus in the field', async () => {
    // A combo opened from its caret button, then typed into: the list closes, the field stays.
    const combo = document.createElement('div');
    const caret = document.createElement('button');
    const input = document.createElement('input');
    combo.append(input, caret);
    document.body.append(combo);
    caret.focus();
    const remove = pushNonModalDismiss(() => undefined, () => combo);
    input.focus();
    remove();
    await settled();
    expect(document.activeElement).toBe(input);
    combo.remove();
  });
});

describe('focus across a confirm dialog', () => {
  it('goes back to the element that had it', async () => {
    const answer = confirmDialog('Sure?');
    expect(document.activeElement?.closest('.confirm-card')).not.toBeNull();
    (document.querySelector('.confirm-actions .btn') as HTMLElement).click();
    await answer;
    await settled();
    expect(document.activeElement).toBe(terminal);
  });

  it('skips an element that has gone, for the one its layer came from', async () => {
    await show(['dialog']);
    const answer = confirmDialog('Sure?');
    // The dialog under the question closes first, taking its field (the question's origin) along.
    await show([]);
    (document.querySelector('.confirm-actions .btn') as HTMLElement).click();
    await answer;
    await settled();
    expect(document.activeElement).toBe(terminal);
  });
});

describe('focus across a layer that a button opened', () => {
  // The pane area as the page draws it: the active tab's active pane holds a terminal's key input.
  let paneBox: HTMLDivElement;
  let keys: HTMLTextAreaElement;
  let opener: HTMLButtonElement;
  beforeEach(() => {
    paneBox = document.createElement('div');
    paneBox.className = 'pane-box';
    paneBox.dataset.paneId = 'p1';
    keys = document.createElement('textarea');
    keys.className = 'xterm-helper-textarea';
    paneBox.append(keys);
    opener = document.createElement('button');
    document.body.append(paneBox, opener);
    const tab = { id: 't1', title: 'shell', layout: { kind: 'leaf', pane: { id: 'p1' } }, activePaneId: 'p1' } as unknown as Tab;
    useStore.setState({ tabs: [tab], activeTabId: 't1' });
  });
  afterEach(() => {
    useStore.setState({ tabs: [], activeTabId: null });
    paneBox.remove();
    opener.remove();
  });

  it.each([
    { name: 'the focus still on the button', focusAtClose: () => opener },
    { name: 'the focus gone with the layer', focusAtClose: () => null },
  ])('gives the keyboard to the active terminal ($name)', async ({ focusAtClose }) => {
    opener.focus();
    const remove = pushDismiss(() => undefined, () => null);
    (document.activeElement as HTMLElement).blur();
    focusAtClose()?.focus();
    remove();
    await settled();
    expect(document.activeElement).toBe(keys);
  });

  it('gives it back to the button where the page shows no terminal', async () => {
    paneBox.remove();
    opener.focus();
    const remove = pushDismiss(() => undefined, () => null);
    remove();
    await settled();
    expect(document.activeElement).toBe(opener);
  });

  it('leaves it in a field the user clicked meanwhile', async () => {
    const field = document.createElement('input');
    document.body.append(field);
    opener.focus();
    const remove = pushDismiss(() => undefined, () => null);
    field.focus();
    remove();
    await settled();
    expect(document.activeElement).toBe(field);
    field.remove();
  });
});
