// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DETACHED_TERMINAL_SERVICES, openPaneSearch, TerminalPane, TerminalServicesProvider, type TerminalServices } from '../../src/terminal';
import { useStore } from '../../src/store';
import type { Pane } from '../../src/model';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
globalThis.ResizeObserver ??= class { observe() {} disconnect() {} unobserve() {} } as unknown as typeof ResizeObserver;
window.matchMedia ??= (() => ({ matches: false, addListener() {}, removeListener() {}, addEventListener() {}, removeEventListener() {} })) as unknown as typeof window.matchMedia;

let host: HTMLDivElement;
let root: Root;
let writer: ((b: Uint8Array) => void) | null;
let services: TerminalServices;
const acks: number[] = [];
const invoke = vi.fn(async (_cmd: string, _args: Record<string, unknown>) => null as unknown);

beforeEach(() => {
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  writer = null;
  acks.length = 0;
  invoke.mockClear();
  services = {
    ...DETACHED_TERMINAL_SERVICES,
    invoke,
    bus: {
      setSessionWriter: (_id, w) => (writer = w),
      setSessionCloseHandler: () => undefined,
      setSessionNoticeHandler: () => undefined,
      releaseSession: () => undefined,
      ackConsumed: (_id, n) => acks.push(n),
      markPromptSubmit: () => undefined,
    },
    startSession: (b) => {
      b.bind('s1', 0, () => undefined, () => undefined);
      return () => undefined;
    },
  };
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

const pane = (over: Partial<Pane> = {}): Pane => ({ id: 'p1', kind: 'local', title: 'x', status: 'connected', sessionId: 's1', ...over });

function render(p: Pane) {
  useStore.setState({ tabs: [{ id: 't', title: 't', layout: { type: 'pane', pane: p }, activePaneId: p.id }], activeTabId: 't' });
  act(() =>
    root.render(
      <TerminalServicesProvider value={services}>
        <TerminalPane tabId="t" pane={p} tabActive focused multi={false} />
      </TerminalServicesProvider>,
    ),
  );
}

describe('terminal pane', () => {
  it('acknowledges output only after the view has parsed it, and takes OSC 7 folders', async () => {
    render(pane());
    expect(writer).not.toBeNull();
    writer!(new TextEncoder().encode('hello\x1b]7;file:///tmp\x07'));
    expect(acks).toEqual([]);
    await vi.waitFor(() => expect(acks).toEqual([21]));
    const tab = useStore.getState().tabs[0];
    expect(tab.layout.type === 'pane' && tab.layout.pane.cwd).toBe('/tmp');
  });
  it('an OSC 7 folder with a control character is not taken', async () => {
    render(pane());
    writer!(new TextEncoder().encode('\x1b]7;file:///tmp/a%0Ab\x07'));
    await vi.waitFor(() => expect(acks.length).toBe(1));
    const tab = useStore.getState().tabs[0];
    expect(tab.layout.type === 'pane' && tab.layout.pane.cwd).toBeFalsy();
  });
  it.each([
    [false, 1],
    [true, 0],
  ])('typing with readOnly=%s sends %d writes', (readOnly, sends) => {
    render(pane({ readOnly }));
    const ta = host.querySelector('textarea')!;
    act(() => {
      ta.dispatchEvent(new InputEvent('input', { data: 'x', inputType: 'insertText', bubbles: true }));
    });
    expect(invoke.mock.calls.filter(([c]) => c === 'ssh_send').length).toBe(sends);
  });
});

describe('copy-on-select', () => {
  const clipboard = vi.fn(async (_text: string) => undefined);
  beforeEach(() => {
    clipboard.mockClear();
    services = {
      ...services,
      host: {
        readClipboardText: async () => '',
        writeClipboardText: clipboard,
        openAddress: async () => undefined,
        playNotifySound: () => undefined,
      },
    };
    useStore.setState({ settings: { rightClick: 'smart' } as never });
  });

  async function paneWithText() {
    render(pane());
    writer!(new TextEncoder().encode('build 777 done\r\n'));
    await vi.waitFor(() => expect(acks.length).toBe(1), { timeout: 5000 });
  }

  it('a match the search selects never reaches the clipboard', async () => {
    await paneWithText();
    act(() => openPaneSearch('p1', '777'));
    const input = host.querySelector<HTMLInputElement>('.term-search input')!;
    expect(input.value).toBe('777');
    await new Promise((r) => setTimeout(r, 400));
    expect(clipboard).not.toHaveBeenCalled();
  });

  it('a selection changed while the mouse button is down is copied', async () => {
    await paneWithText();
    // jsdom lays nothing out, so the search stands in for the view's own mouse selection.
    host.querySelector('.terminal-host')!.dispatchEvent(new MouseEvent('mousedown', { button: 0, bubbles: true }));
    act(() => openPaneSearch('p1', 'build'));
    window.dispatchEvent(new MouseEvent('mouseup', { button: 0 }));
    await vi.waitFor(() => expect(clipboard).toHaveBeenCalledWith('build'), { timeout: 5000 });
  });
});

describe('the alternate screen', () => {
  it('a wheel turn over the view shows the app-scroll hint, though the view stops the event', async () => {
    render(pane());
    writer!(new TextEncoder().encode('\x1b[?1049h'));
    await vi.waitFor(() => expect(acks.length).toBe(1), { timeout: 5000 });
    const screen = host.querySelector('.xterm-screen') ?? host.querySelector('.xterm')!;
    act(() => {
      screen.dispatchEvent(new WheelEvent('wheel', { deltaY: 120, bubbles: true, cancelable: true }));
    });
    expect(host.querySelector('.scroll-hint')).not.toBeNull();
  });
});
