// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { OrphanCard, relativeAge, resumeCommand, ResumeCard, withCd } from '../../src/agents';
import { useStore } from '../../src/store';
import { pane, tab } from './harness';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe('resume commands', () => {
  it.each([
    ['POSIX shell', '/home/me/app', 'posix', "cd '/home/me/app' && claude --resume abc-123"],
    ['a Windows folder on a POSIX shell is still POSIX-quoted', 'C:\\work', 'posix', "cd 'C:\\work' && claude --resume abc-123"],
    ['PowerShell', 'C:\\work', 'powershell', "cd 'C:\\work'; claude --resume abc-123"],
    ['a quote in a POSIX folder', "/w/it's", 'posix', "cd '/w/it'\\''s' && claude --resume abc-123"],
    ['a quote in a PowerShell folder', "C:\\it's", 'powershell', "cd 'C:\\it''s'; claude --resume abc-123"],
    ['shell syntax stays inside the quotes', '/tmp/$(reboot); x', 'posix', "cd '/tmp/$(reboot); x' && claude --resume abc-123"],
    ['no folder', '', 'posix', 'claude --resume abc-123'],
  ] as const)('%s', (_name, cwd, shell, expected) => {
    expect(resumeCommand({ sessionId: 'abc-123', cwd, at: 0 }, shell)).toBe(expected);
  });

  it('withCd wraps any command', () => {
    expect(withCd('/srv', 'npm run dev', 'posix')).toBe("cd '/srv' && npm run dev");
  });
});

describe('relativeAge', () => {
  it.each([
    [59 / 60, 'just now'],
    [1, '1m ago'],
    [59, '59m ago'],
    [90, '1h ago'],
    [23 * 60 + 59, '23h ago'],
    [50 * 60, '2d ago'],
  ])('%d minutes: %s', (minutes, text) => {
    expect(relativeAge(minutes, 'en')).toBe(text);
  });
});

describe('start-up cards', () => {
  let host: HTMLDivElement;
  let root: Root;
  const invoke = vi.fn(async (_cmd: string, _args: Record<string, unknown>) => null as unknown);
  beforeEach(() => {
    host = document.createElement('div');
    document.body.append(host);
    root = createRoot(host);
    invoke.mockClear();
  });
  afterEach(() => {
    act(() => root.unmount());
    host.remove();
  });
  const q = (sel: string) => host.querySelectorAll<HTMLElement>(sel);

  it('one row per offer, "Resume all" only with more than one, and any use closes the card', () => {
    const now = 10_000_000;
    const agent = pane({ resumeOffer: { sessionId: 'abc-123', cwd: '/home/me/proj', at: now - 90 * 60_000 }, agentLastLine: 'Proceed?' });
    const startup = pane({ id: 'p2', kind: 'local', startupOffer: { cwd: '', cmd: 'npm run dev' } });
    useStore.setState({ locale: 'en', resumeCard: true, tabs: [tab('t', agent), tab('u', startup, 'Local')], activeTabId: 't' });
    act(() => root.render(<ResumeCard now={() => now} />));
    expect([...q('.resume-card-folder')].map((e) => e.textContent)).toEqual(['proj', 'Local']);
    expect([...q('.resume-card-cmd')].map((e) => [e.textContent, e.classList.contains('is-agent')])).toEqual([
      ['Resume Claude session', true],
      ['npm run dev', false],
    ]);
    expect(q('.resume-card-time')[0].textContent).toBe('1h ago');
    expect(q('.resume-card-ask')[0].textContent).toBe('Proceed?');
    expect(q('.resume-card-all')).toHaveLength(1);
    act(() => q('.resume-card-all')[0].click());
    const s = useStore.getState();
    expect(s.resumeCard).toBe(false);
    expect(s.activeTabId).toBe('u');
    expect(s.tabs.map((t) => t.layout.type === 'pane' && t.layout.pane.autoResume)).toEqual([true, true]);
    expect(q('.resume-card')).toHaveLength(0);
  });

  it('with one offer the card has no "Resume all"', () => {
    useStore.setState({ resumeCard: true, tabs: [tab('t', pane({ startupOffer: { cwd: '/srv/api', cmd: 'make run' } }))] });
    act(() => root.render(<ResumeCard />));
    expect(q('.resume-card-row')).toHaveLength(1);
    expect(q('.resume-card-all')).toHaveLength(0);
  });

  it('orphans: a missing folder reads "unknown folder"; End drops the row', () => {
    useStore.setState({
      locale: 'en',
      orphanSessions: [
        { id: 'd1', ageSecs: 59, attached: false },
        { id: 'd2', ageSecs: 7200, attached: false, cwd: '/home/me/site/' },
      ],
    });
    act(() => root.render(<OrphanCard />));
    expect([...q('.resume-card-folder')].map((e) => e.textContent)).toEqual(['unknown folder', 'site']);
    expect([...q('.resume-card-time')].map((e) => e.textContent)).toEqual(['just now', '2h ago']);
    act(() => q('.resume-card-row[data-session-id="d2"] .resume-card-open')[0].click());
    expect(useStore.getState().orphanSessions.map((o) => o.id)).toEqual(['d1']);
    act(() => q('.resume-card-close')[0].click());
    expect(q('.resume-card')).toHaveLength(0);
  });
});
