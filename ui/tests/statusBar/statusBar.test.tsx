// @vitest-environment jsdom
import { act } from 'react';
import { describe, expect, it } from 'vitest';
import { base64ToBytes } from '../../src/bridge/base64';
import type { Pane, Server, Settings, Tab } from '../../src/model';
import { StatusBar } from '../../src/statusBar';
import { useStore } from '../../src/store';
import { recordedPage } from '../recordedPage';
import { DEFAULT_SETTINGS, pane, tab } from '../agents/harness';

const page = recordedPage();

const server = (over: Partial<Server> = {}): Server =>
  ({ id: 'srv', kind: 'ssh', name: 'web', host: 'example.org', port: 22, user: 'me', auth: 'agent', ...over }) as Server;

function show(tabs: Tab[], settings: Partial<Settings> = {}, servers: Server[] = []) {
  act(() => useStore.setState({
    locale: 'en',
    settings: { ...DEFAULT_SETTINGS, ...settings },
    tabs,
    activeTabId: tabs[0]?.id ?? null,
    servers,
    broadcast: false,
    toastMsg: null,
  }));
  act(() => page.root.render(<StatusBar />));
}
const text = (sel: string) => page.host.querySelector(sel)?.textContent ?? null;
const typed = () =>
  page.sent.filter((s) => s.cmd === 'ssh_send').map((s) => new TextDecoder().decode(base64ToBytes(String((s.args as { b64: string }).b64))));

describe('status bar', () => {
  it('with no tab reads "no active session" and shows only the switches and the hint on the right', () => {
    show([]);
    expect(text('.status-left')).toBe('no active session');
    const items = [...page.host.querySelectorAll('.status-right > .status-item')].map((e) => e.className);
    expect(items).toEqual(['status-item paste-toggle', 'status-item muted']);
  });

  it.each([
    ['a connected pane', pane(), 'status-badge connected', 'connected'],
    ['an agent at work', pane({ agentState: 'working' }), 'status-badge agent-working', 'working'],
    ['an idle agent', pane({ agentState: 'idle' }), 'status-badge connected', 'connected'],
    ['a closed pane keeps its status over an agent state', pane({ status: 'closed', agentState: 'waiting' }), 'status-badge closed', 'disconnected'],
  ])('the left badge of %s', (_name, p, cls, word) => {
    show([tab('t', { ...p, host: 'example.org', user: 'me' })]);
    expect(page.host.querySelector('.status-badge')?.className).toBe(cls);
    expect(text('.status-badge')).toBe(word);
    expect(text('.status-sep')).toBe('me@example.org');
  });

  it('counts stalled panes with the waiting ones, and hides the counts with agent detection off', () => {
    const tabs = [
      tab('a', pane({ id: 'p1', agentState: 'waiting' })),
      tab('b', pane({ id: 'p2', agentState: 'stalled' })),
      tab('c', pane({ id: 'p3', agentState: 'done' })),
      tab('d', pane({ id: 'p4', agentState: 'working', status: 'closed' })),
    ];
    show(tabs);
    expect(page.host.querySelector('.agent-chip')?.classList.contains('has-waiting')).toBe(true);
    expect([text('.chip-wait'), text('.chip-work'), text('.chip-done')]).toEqual(['2', null, '✓ 1']);
    show(tabs, { agentDetect: false });
    expect(page.host.querySelector('.agent-chip')).toBeNull();
  });

  it('shows the forwards of the saved server and opens the first one on click', async () => {
    const forwards = [
      { localPort: 8080, remoteHost: 'localhost', remotePort: 80 },
      { localPort: 5173, remoteHost: 'db', remotePort: 5173 },
    ];
    show([tab('t', pane({ serverId: 'srv' }))], {}, [server({ forwards })]);
    const chip = page.host.querySelector<HTMLButtonElement>('.fwd-chip')!;
    expect(chip.textContent).toBe('⇄ 8080 5173');
    expect(chip.title).toBe('localhost:8080 → localhost:80\nlocalhost:5173 → db:5173');
    await act(async () => chip.click());
    expect(page.sent).toContainEqual({ cmd: 'plugin:opener|open_url', args: { url: 'http://localhost:8080' } });
    show([tab('t', pane({ serverId: 'srv', status: 'connecting' }))], {}, [server({ forwards })]);
    expect(page.host.querySelector('.fwd-chip')).toBeNull();
  });

  it.each([
    ['a plain path as it is', '/tmp/quorvane-paste/a.png', '/tmp/quorvane-paste/a.png '],
    ['a path with a space quoted for the shell', '/home/me/my shots/a b.png', "'/home/me/my shots/a b.png' "],
    ['a quote inside the path closed and reopened', "/tmp/it's.png", "'/tmp/it'\\''s.png' "],
  ])('types the uploaded copy\'s path: %s', async (_name, uploaded, expected) => {
    page.answers = { 'plugin:dialog|open': () => '/home/me/pic.png', upload_local_image: () => uploaded };
    show([tab('t', pane({ serverId: 'srv' }))], {}, [server()]);
    await act(async () => page.host.querySelector<HTMLButtonElement>('.paste-pick')!.click());
    expect(page.sent.find((s) => s.cmd === 'upload_local_image')?.args).toEqual({ path: '/home/me/pic.png', serverId: 'srv' });
    expect(typed()).toEqual([expected]);
  });

  it('uploads for a local pane without a server, and refuses a returned path holding control characters', async () => {
    page.answers = { 'plugin:dialog|open': () => '/home/me/pic.png', upload_local_image: () => '/tmp/a\n rm -rf ~.png' };
    show([tab('t', pane({ kind: 'local', serverId: 'loc' }))]);
    await act(async () => page.host.querySelector<HTMLButtonElement>('.paste-pick')!.click());
    expect(page.sent.find((s) => s.cmd === 'upload_local_image')?.args).toEqual({ path: '/home/me/pic.png', serverId: null });
    expect(typed()).toEqual([]);
    expect(useStore.getState().toastMsg).toBe('This name holds control characters and was not typed into the terminal.');
  });

  it('shows an upload failure as a warning and types nothing; a cancelled dialog uploads nothing', async () => {
    page.answers = {
      'plugin:dialog|open': () => '/home/me/pic.png',
      upload_local_image: () => {
        throw 'upload failed: permission denied';
      },
    };
    show([tab('t', pane({ serverId: 'srv' }))], {}, [server()]);
    await act(async () => page.host.querySelector<HTMLButtonElement>('.paste-pick')!.click());
    expect(useStore.getState()).toMatchObject({ toastMsg: 'upload failed: permission denied', toastVariant: 'warn' });
    expect(typed()).toEqual([]);
    page.sent.length = 0;
    page.answers['plugin:dialog|open'] = () => null;
    await act(async () => page.host.querySelector<HTMLButtonElement>('.paste-pick')!.click());
    expect(page.sent.map((s) => s.cmd)).toEqual(['plugin:dialog|open']);
  });

  it('the broadcast scope button switches between all and this tab', () => {
    show([tab('t', pane())]);
    act(() => useStore.setState({ broadcast: true, broadcastScope: 'all' }));
    act(() => page.host.querySelector<HTMLButtonElement>('.broadcast-scope')!.click());
    expect(useStore.getState().broadcastScope).toBe('tab');
    expect(text('.broadcast-scope')).toBe('TAB');
    act(() => page.host.querySelector<HTMLButtonElement>('.broadcast-label')!.click());
    expect(useStore.getState().broadcast).toBe(false);
  });

  it('shows the terminal size with the terminal type for SSH panes', () => {
    show([tab('t', pane({ cols: 120, rows: 40 } as Partial<Pane>))]);
    const size = page.host.querySelector<HTMLElement>('.term-size')!;
    expect([size.textContent, size.title]).toEqual(['120×40', 'UTF-8 · xterm-256color']);
  });
});
