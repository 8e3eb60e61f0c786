// @vitest-environment jsdom
// The view side of a pane's session: what TerminalPane hands the session layer.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DETACHED_TERMINAL_SERVICES, TerminalPane, TerminalServicesProvider, type SessionBinding, type TerminalServices } from '../../src/terminal';
import { useStore } from '../../src/store';
import type { Pane } from '../../src/model';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
globalThis.ResizeObserver ??= class { observe() {} disconnect() {} unobserve() {} } as unknown as typeof ResizeObserver;
window.matchMedia ??= (() => ({ matches: false, addListener() {}, removeListener() {}, addEventListener() {}, removeEventListener() {} })) as unknown as typeof window.matchMedia;

let host: HTMLDivElement;
let root: Root;
let binding: SessionBinding | null;
let writer: ((b: Uint8Array) => void) | null;
let stopped: number;
const closeHandlers = new Map<string, (reason: string) => void>();
const invoke = vi.fn(async (_cmd: string, _args: Record<string, unknown>) => null as unknown);

beforeEach(() => {
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  binding = null;
  writer = null;
  stopped = 0;
  closeHandlers.clear();
  invoke.mockClear();
  const services: TerminalServices = {
    ...DETACHED_TERMINAL_SERVICES,
    invoke,
    bus: {
      setSessionWriter: (_id, w) => (writer = w),
      setSessionCloseHandler: (id, h) => closeHandlers.set(id, h),
      setSessionNoticeHandler: () => undefined,
      releaseSession: () => undefined,
      ackConsumed: () => undefined,
      markPromptSubmit: () => undefined,
    },
    startSession: (b) => {
      binding = b;
      return () => {
        stopped += 1;
      };
    },
  };
  const pane: Pane = { id: 'p1', kind: 'local', title: 'x', status: 'connecting' };
  useStore.setState({ tabs: [{ id: 't', title: 't', layout: { type: 'pane', pane }, activePaneId: 'p1' }], activeTabId: 't' });
  act(() =>
    root.render(
      <TerminalServicesProvider value={services}>
        <TerminalPane tabId="t" pane={pane} tabActive focused multi={false} />
      </TerminalServicesProvider>,
    ),
  );
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

const typeX = () =>
  act(() => {
    host.querySelector('textarea')!.dispatchEvent(new InputEvent('input', { data: 'x', inputType: 'insertText', bubbles: true }));
  });
const sends = () => invoke.mock.calls.filter(([c]) => c === 'ssh_send').length;

describe('session binding of the pane', () => {
  it('drops input while a snapshot is written, and sends it once the view is bound', async () => {
    const b = binding!;
    const restoring = b.writeRestored('old output\r\n');
    b.bind('s1', 0, () => undefined, () => undefined);
    typeX();
    expect(sends()).toBe(0);
    await restoring;
    typeX();
    expect(sends()).toBe(1);
    expect(b.serialize(100)).toContain('old output');
  });

  it('counts the stream from the re-attach point and marks new output dirty once', async () => {
    const b = binding!;
    const closed: string[] = [];
    b.bind('d1', 4096, (reason) => closed.push(reason), () => undefined);
    expect(b.takeDirty()).toBe(false);
    writer!(new TextEncoder().encode('abcdef'));
    await vi.waitFor(() => expect(b.position()).toBe(4102));
    expect(b.takeDirty()).toBe(true);
    expect(b.takeDirty()).toBe(false);
    closeHandlers.get('d1')!('closed');
    expect(closed).toEqual(['closed']);
    expect(b.unbind()).toBe('d1');
    expect(b.currentSession()).toBeUndefined();
  });

  it('stops the session life when the pane goes, while the session is still known to it', () => {
    const b = binding!;
    b.bind('s1', 0, () => undefined, () => undefined);
    act(() => root.unmount());
    expect(stopped).toBe(1);
    expect(b.isMounted()).toBe(false);
    expect(invoke.mock.calls.filter(([c]) => c === 'ssh_disconnect')).toEqual([['ssh_disconnect', { sessionId: 's1' }]]);
    root = createRoot(host);
  });
});
