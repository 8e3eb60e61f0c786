// A real terminal view in jsdom on fake timers and frames, for the tests of what wraps the view's
// insides: they fail when an update of the view moves what they wrap.
import { vi } from 'vitest';
import { Terminal } from '@xterm/xterm';

window.matchMedia ??= (() => ({ matches: false, addListener() {}, removeListener() {}, addEventListener() {}, removeEventListener() {} })) as unknown as typeof window.matchMedia;

let opened: Terminal | null = null;

export function openRealView(): { term: Terminal; host: HTMLElement } {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance'] });
  const host = document.createElement('div');
  document.body.append(host);
  const term = new Terminal({ cols: 20, rows: 5 });
  term.open(host);
  opened = term;
  return { term, host };
}

/** For afterEach: disposes the view opened last and gives back real timers and what the test mocked. */
export function closeRealView(): void {
  opened?.dispose();
  opened = null;
  vi.restoreAllMocks();
  vi.useRealTimers();
}
