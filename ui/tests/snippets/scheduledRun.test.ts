// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { firstPane } from '../../src/layout';
import type { Server, Settings, Snippet } from '../../src/model';
import { runScheduledSnippet } from '../../src/snippets';
import { useStore } from '../../src/store';

const ssh: Server = { id: 'srv', kind: 'ssh', name: 'prod', host: 'p.example', port: 22, user: 'me', auth: 'key' };
const folder: Server = { id: 'fld', kind: 'local', name: 'proj', host: '', port: 0, user: '', auth: 'key', path: '/w/proj' };
const agent = (host: string, cwd = ''): Snippet => ({
  id: 'a',
  name: 'review',
  body: "check it's fine\nand report",
  kind: 'agent',
  schedule: { enabled: true, host, cwd, freq: 'daily', time: '09:00' },
});

function lastPane() {
  const s = useStore.getState();
  const tab = s.tabs[s.tabs.length - 1];
  return { tab, pane: firstPane(tab.layout), active: s.activeTabId === tab.id };
}

beforeEach(() => {
  useStore.setState({ tabs: [], activeTabId: null, servers: [ssh, folder], loginShell: 'bash', settings: { defaultShell: '' } as Settings });
});

describe('a scheduled run', () => {
  it.each([
    { name: 'local, login shell bash', shell: '', want: "claude 'check it'\\''s fine and report'" },
    { name: 'local, chosen pwsh', shell: '/usr/bin/pwsh', want: "claude 'check it''s fine and report'" },
  ])('quotes for the local shell: $name', ({ shell, want }) => {
    useStore.setState({ settings: { defaultShell: shell } as Settings });
    expect(runScheduledSnippet(agent('local', '/tmp/x'))).toBe(true);
    const { tab, pane, active } = lastPane();
    expect({ title: tab.title, startup: pane.launchStartup, cwd: pane.launchCwd, active }).toEqual({
      title: '⏰ review',
      startup: want,
      cwd: '/tmp/x',
      active: true,
    });
  });

  it('a saved local folder starts in its path when the schedule names no folder', () => {
    runScheduledSnippet(agent('fld'));
    expect(lastPane().pane).toMatchObject({ kind: 'local', launchCwd: '/w/proj', serverId: 'fld' });
  });

  it('an SSH server gets POSIX quoting whatever the local shell is', () => {
    useStore.setState({ settings: { defaultShell: 'pwsh' } as Settings });
    runScheduledSnippet(agent('srv'));
    expect(lastPane().pane).toMatchObject({ kind: 'ssh', serverId: 'srv', launchStartup: "claude 'check it'\\''s fine and report'" });
  });

  it('a server that is gone opens nothing', () => {
    expect(runScheduledSnippet(agent('deleted'))).toBe(false);
    expect(useStore.getState().tabs).toEqual([]);
  });
});
