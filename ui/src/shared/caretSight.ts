// The engine blinks the caret of whatever text field has the focus, and each blink renders a
// frame. A terminal takes its keys through a hidden text field whose caret nobody sees, so the
// page tells the back end where the caret is out of sight and the back end rests its blinking.

/** The fields whose caret is never seen: a terminal view's key input. */
const UNSEEN_CARET = '.xterm-helper-textarea';

/**
 * Reports, through `send`, whether the caret of the field focused in `win` is out of sight: on
 * each change, and again whenever the window takes the focus, since every window of the
 * application shares one blink setting.
 */
export function reportCaretSight(win: Window, send: (hidden: boolean) => void): void {
  let last: boolean | null = null;
  const report = (target: EventTarget | null, always: boolean) => {
    const hidden = target instanceof Element && target.matches(UNSEEN_CARET);
    if (!always && hidden === last) return;
    last = hidden;
    send(hidden);
  };
  win.addEventListener('focusin', (e) => report(e.target, false));
  // Without capture this hears the window's own focus, not its elements' (theirs do not bubble).
  win.addEventListener('focus', () => report(win.document.activeElement, true));
}
