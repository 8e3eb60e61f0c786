// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { reportCaretSight } from '../../src/shared/caretSight';

function field(tag: 'textarea' | 'input', className = ''): HTMLElement {
  const el = document.createElement(tag);
  el.className = className;
  document.body.appendChild(el);
  return el;
}

describe('reportCaretSight', () => {
  afterEach(() => document.body.replaceChildren());

  it('says whether the focused field is a terminal view’s unseen one, once per change', () => {
    const sent: boolean[] = [];
    reportCaretSight(window, (hidden) => sent.push(hidden));
    const terminal = field('textarea', 'xterm-helper-textarea');
    const other = field('textarea', 'xterm-helper-textarea');
    const search = field('input');

    terminal.focus();
    other.focus();
    search.focus();
    terminal.focus();
    expect(sent).toEqual([true, false, true]);
  });

  it('says it again when the window takes the focus, which another window may have changed', () => {
    const sent: boolean[] = [];
    reportCaretSight(window, (hidden) => sent.push(hidden));
    field('textarea', 'xterm-helper-textarea').focus();
    window.dispatchEvent(new FocusEvent('focus'));
    expect(sent).toEqual([true, true]);
  });
});
