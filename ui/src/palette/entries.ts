// The palette's entries, in the order they are listed before anything is typed.
import { getPaneAgentLog, agentHookScript } from '../agents';
import { command, plugin, textToBase64 } from '../bridge';
import { bridgeShellCommand } from '../coord';
import { translate } from '../i18n';
import { findPane } from '../layout';
import type { Pane, Snippet } from '../model';
import { confirmDialog } from '../overlays';
import { expandSnippetVars, pageRunEnv, promptText, runSnippet } from '../snippets';
import { useStore, type AppState } from '../store';
import { closePaneChecked } from '../tabs';
import { getPaneLastOutput, getPaneTranscript } from '../terminal';
import { THEMES } from '../themes';

export interface PaletteEntry {
  id: string;
  label: string;
  hint?: string;
  group: string;
  run: () => void | Promise<void>;
}

const ignore = () => undefined;

export function activePane(s: AppState): Pane | null {
  const tab = s.tabs.find((t) => t.id === s.activeTabId);
  return tab ? findPane(tab.layout, tab.activePaneId) : null;
}

async function writeClipboard(text: string): Promise<void> {
  try {
    await plugin('plugin:clipboard-manager|write_text', { text });
  } catch {
    await globalThis.navigator?.clipboard?.writeText(text).catch(ignore);
  }
}

/** The suggested file name of a saved transcript: the tab title made safe, and today's date. */
export function transcriptFileName(title: string, now: Date): string {
  const safe = title.replace(/[\\/:*?"<>|]/g, '_');
  return `quorvane-${safe}-${now.toISOString().slice(0, 10)}.txt`;
}

export function buildEntries(s: AppState): PaletteEntry[] {
  const tr = (key: Parameters<typeof translate>[1], values?: Parameters<typeof translate>[2]) => translate(s.locale, key, values);
  const st = () => useStore.getState();
  const toast = (text: string, ms: number, kind?: 'success' | 'warn') => st().showToast(text, ms, kind);
  const actions = tr('palette.groupActions');

  const typeIntoPane = (text: string) => {
    const p = activePane(st());
    if (!p?.sessionId) return toast(tr('snippet.noSession'), 4000, 'warn');
    command('ssh_send', { sessionId: p.sessionId, b64: textToBase64(text) }).catch(ignore);
    toast(tr('palette.hooksSent'), 4000, 'success');
  };

  const runSnip = async (snippet: Snippet) => {
    const now = st();
    const p = activePane(now);
    if (!now.broadcast) {
      if (!p?.sessionId) return toast(tr('snippet.noSession'), 4000, 'warn');
      await runSnippet(p, snippet, pageRunEnv());
      return;
    }
    const text = await expandSnippetVars(snippet.body, p, { ask: promptText, defaultQuestion: tr('snippet.askDefault') });
    if (text === null) return;
    const payload = textToBase64(snippet.sendEnter ? `${text}\n` : text);
    for (const sessionId of st().broadcastTargets()) command('ssh_send', { sessionId, b64: payload }).catch(ignore);
  };

  const entries: PaletteEntry[] = [
    { id: 'new-local', label: tr('palette.newLocal'), hint: 'Ctrl+T', group: actions, run: () => void st().openShellTab() },
    { id: 'new-worktree', label: tr('worktree.title'), group: actions, run: () => st().toggleWorktreeModal(true) },
    { id: 'new-server', label: tr('palette.addServer'), group: actions, run: () => st().openEditor(null) },
    { id: 'open-settings', label: tr('palette.settings'), hint: 'Ctrl+,', group: actions, run: () => st().toggleSettings(true) },
    { id: 'claude-sessions', label: tr('sessions.title'), group: actions, run: () => st().toggleSessions(true) },
    { id: 'onboarding', label: tr('onboard.reopen'), group: actions, run: () => st().toggleOnboard(true) },
    { id: 'split-right', label: tr('palette.splitRight'), hint: 'Ctrl+Shift+\\', group: actions, run: () => st().splitActive('row') },
    { id: 'split-down', label: tr('palette.splitDown'), hint: 'Ctrl+Shift+D', group: actions, run: () => st().splitActive('col') },
    { id: 'next-tab', label: tr('palette.nextTab'), hint: 'Ctrl+PgDn', group: actions, run: () => st().nextTab() },
    { id: 'prev-tab', label: tr('palette.prevTab'), hint: 'Ctrl+PgUp', group: actions, run: () => st().prevTab() },
    {
      id: 'duplicate-tab',
      label: tr('palette.duplicateTab'),
      group: actions,
      run: () => {
        const id = st().activeTabId;
        if (id) void st().duplicateTab(id);
      },
    },
    { id: 'close-tab', label: tr('palette.closeTab'), hint: 'Ctrl+W', group: actions, run: () => closePaneChecked() },
    { id: 'broadcast', label: tr('palette.broadcast'), group: actions, run: () => st().toggleBroadcast() },
    {
      id: 'agent-log',
      label: tr('palette.agentLog'),
      group: actions,
      run: async () => {
        const p = activePane(st());
        const log = p ? getPaneAgentLog(p.id) : null;
        if (!log) return;
        await writeClipboard(`state=${log.state} reason=${log.reason}\n---\n${log.buf}`);
        toast(tr('palette.agentLogCopied'), 4000, 'success');
      },
    },
    { id: 'toggle-sidebar', label: tr('palette.toggleSidebar'), hint: 'Ctrl+B', group: actions, run: () => st().toggleSidebar() },
    { id: 'goto-waiting', label: tr('palette.gotoWaiting'), hint: 'Ctrl+Shift+A', group: actions, run: () => st().gotoWaitingPane() },
    {
      id: 'copy-last-output',
      label: tr('term.copyLastOutput'),
      hint: 'Ctrl+Shift+O',
      group: actions,
      run: async () => {
        const p = activePane(st());
        const text = p ? getPaneLastOutput(p.id) : null;
        if (!text) return toast(tr('term.noOutput'), 3000, 'warn');
        await writeClipboard(text);
        toast(tr('term.copiedOutput'), 1500, 'success');
      },
    },
    {
      id: 'save-transcript',
      label: tr('palette.saveTranscript'),
      group: actions,
      run: async () => {
        const now = st();
        const tab = now.tabs.find((t) => t.id === now.activeTabId);
        const text = tab ? getPaneTranscript(tab.activePaneId) : null;
        if (!tab || !text) return toast(tr('palette.noTranscript'), 4000, 'warn');
        try {
          const path = await plugin('plugin:dialog|save', { options: { defaultPath: transcriptFileName(tab.title, new Date()) } });
          if (typeof path !== 'string' || path === '') return;
          await command('save_text_file', { path, contents: text });
          toast(tr('palette.transcriptSaved'), 4000, 'success');
        } catch (e) {
          toast(e instanceof Error ? e.message : String(e), 6000, 'warn');
        }
      },
    },
    { id: 'open-logs', label: tr('palette.openLogs'), group: actions, run: () => void command('open_logs_dir', {}).catch(ignore) },
    {
      id: 'copy-mode',
      label: tr('palette.copyMode'),
      hint: 'Ctrl+Shift+U',
      group: actions,
      run: () => {
        const p = activePane(st());
        if (p) st().setCopyMode(p.id);
      },
    },
  ];

  const workspaces = tr('palette.groupWorkspaces');
  entries.push({
    id: 'ws-save',
    label: tr('ws.save'),
    group: workspaces,
    run: async () => {
      const n = st().tabs.length;
      if (n === 0) return toast(tr('ws.nothing'), 4000, 'warn');
      const name = await promptText(tr('ws.saveAsk'), '');
      if (!name?.trim()) return;
      st().saveWorkspace(name);
      toast(tr('ws.saved', { name: name.trim(), n }), 4000, 'success');
    },
  });
  for (const ws of s.workspaces) {
    const n = Array.isArray(ws.tabs) ? ws.tabs.length : 0;
    entries.push({
      id: `ws-open-${ws.id}`,
      label: tr('ws.open', { name: ws.name }),
      hint: tr('ws.sub', { n }),
      group: workspaces,
      run: async () => {
        const connected = st().connectedSessionIds().length;
        if (connected > 0 && !(await confirmDialog(tr('ws.confirmOpen', { n: connected, name: ws.name })))) return;
        st().openWorkspace(ws.id);
      },
    });
    entries.push({
      id: `ws-del-${ws.id}`,
      label: tr('ws.delete', { name: ws.name }),
      group: workspaces,
      run: async () => {
        if (!(await confirmDialog(tr('ws.confirmDelete', { name: ws.name })))) return;
        st().deleteWorkspace(ws.id);
        toast(tr('ws.deleted', { name: ws.name }), 4000, 'success');
      },
    });
  }

  entries.push({
    id: 'coord-status',
    label: tr('palette.coordStatus'),
    group: actions,
    run: async () => {
      const on = await command('coord_is_enabled', {}).then((v) => v === true, () => false);
      if (!on) return toast(tr('coord.statusOff'), 8000, 'warn');
      toast(tr(activePane(st())?.kind === 'ssh' ? 'coord.statusOnRemote' : 'coord.statusOn'), 8000, 'success');
    },
  });
  if (activePane(s)?.kind === 'ssh') {
    entries.push(
      { id: 'install-bridge', label: tr('palette.installBridge'), group: actions, run: () => typeIntoPane(bridgeShellCommand(false)) },
      { id: 'remove-bridge', label: tr('palette.removeBridge'), group: actions, run: () => typeIntoPane(bridgeShellCommand(true)) },
    );
  }
  // This computer's shells are POSIX ones, which the hook is written for: always offered.
  entries.push(
    { id: 'install-hooks', label: tr('palette.installHooks'), group: actions, run: () => typeIntoPane(agentHookScript(false)) },
    { id: 'remove-hooks', label: tr('palette.removeHooks'), group: actions, run: () => typeIntoPane(agentHookScript(true)) },
  );

  const snippets = tr('palette.groupSnippets');
  for (const snippet of s.snippets) {
    if (snippet.coordOnly && s.settings?.coordEnabled !== true) continue;
    const body = snippet.body.length > 40 ? `${snippet.body.slice(0, 40)}…` : snippet.body;
    entries.push({ id: `snip-${snippet.id}`, label: snippet.name, hint: body, group: snippets, run: () => runSnip(snippet) });
  }
  const servers = tr('palette.groupServers');
  for (const server of s.servers) {
    entries.push({
      id: `srv-${server.id}`,
      label: tr('palette.connect', { name: server.name || server.host || server.path || '' }),
      hint: server.kind === 'local' ? (server.path ?? '') : `${server.user}@${server.host}`,
      group: servers,
      run: () => st().connectEntry(server),
    });
  }
  const themes = tr('palette.groupThemes');
  for (const theme of THEMES) {
    entries.push({ id: `theme-${theme.id}`, label: tr('palette.theme', { name: theme.name }), group: themes, run: () => st().setTheme(theme.id) });
  }
  return entries;
}
