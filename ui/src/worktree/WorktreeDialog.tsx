// "New agent worktree": makes a git worktree beside a repository and starts an agent in it, in a new tab.
import { useState } from 'react';
import type { Pane, Server } from '../model';
import { ModalFrame } from '../overlays';
import { useStore, useTranslate } from '../store';
import { activePaneOf } from '../tabs';
import { WORKTREE_AGENTS, worktreeAddCommand } from './commands';
import './worktree.css';

function activePane(): Pane | null {
  const s = useStore.getState();
  const tab = s.tabs.find((x) => x.id === s.activeTabId);
  return tab ? activePaneOf(tab) : null;
}

function startTab(server: Server | undefined, title: string, startup: string) {
  const s = useStore.getState();
  if (server?.kind === 'ssh') s.openSshTab(server, undefined, { startup, title });
  else if (server) s.openLocalTab(title, { startup, serverId: server.id });
  else s.openLocalTab(title, { startup });
}

/** Mounted while the dialog is open, so every opening starts from the active pane afresh. */
export function WorktreeDialog() {
  const t = useTranslate();
  const servers = useStore((s) => s.servers);
  const close = () => useStore.getState().toggleWorktreeModal(false);
  const [start] = useState(activePane);
  const [target, setTarget] = useState(start?.serverId ?? '');
  const [repo, setRepo] = useState(start?.cwd || start?.launchCwd || '');
  const [branch, setBranch] = useState('');
  const [agent, setAgent] = useState('claude');
  const [edited, setEdited] = useState<string | null>(null);

  const preview = worktreeAddCommand(repo || '<repo>', branch || '<branch>', agent || 'claude').cmd;
  const command = edited ?? preview;
  const valid = repo.trim() !== '' && branch.trim() !== '';
  // A change to what the preview is made of drops the edit, so the preview follows again.
  const change = (set: (v: string) => void) => (v: string) => {
    set(v);
    setEdited(null);
  };

  const create = () => {
    if (!valid) return;
    startTab(
      servers.find((s) => s.id === target),
      branch.trim(),
      command,
    );
    close();
  };

  return (
    <ModalFrame onClose={close}>
      <div className="wt-modal">
        <div className="wt-head">
          <h3>{t('worktree.title')}</h3>
          <button type="button" className="wt-x" title={t('common.cancel')} onClick={close}>
            ×
          </button>
        </div>
        <div className="wt-sub">{t('worktree.subtitle')}</div>
        <label className="wt-field">
          {t('worktree.target')}
          <select value={target} onChange={(e) => setTarget(e.target.value)}>
            <option value="">{t('worktree.localShell')}</option>
            {servers.map((s) => (
              <option key={s.id} value={s.id}>
                {s.name} {s.kind === 'ssh' ? '(SSH)' : '(Local)'}
              </option>
            ))}
          </select>
        </label>
        <label className="wt-field">
          {t('worktree.repo')}
          <input value={repo} placeholder="/path/to/repo" onChange={(e) => change(setRepo)(e.target.value)} />
        </label>
        <label className="wt-field">
          {t('worktree.branch')}
          <input
            autoFocus
            value={branch}
            placeholder="fix-login"
            onChange={(e) => change(setBranch)(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') create();
            }}
          />
        </label>
        <label className="wt-field">
          {t('worktree.agent')}
          <div className="wt-agent-row">
            <input value={agent} onChange={(e) => change(setAgent)(e.target.value)} />
            {WORKTREE_AGENTS.map((a) => (
              <button key={a} type="button" className={`wt-chip${agent === a ? ' on' : ''}`} onClick={() => change(setAgent)(a)}>
                {a}
              </button>
            ))}
          </div>
        </label>
        <label className="wt-field">
          {t('worktree.command')}
          <textarea className="wt-cmd" rows={3} spellCheck={false} value={command} onChange={(e) => setEdited(e.target.value)} />
        </label>
        <div className="wt-note">{t('worktree.note')}</div>
        <div className="wt-actions">
          <button type="button" className="btn wt-cancel" onClick={close}>
            {t('common.cancel')}
          </button>
          <button type="button" className="btn wt-go" disabled={!valid} onClick={create}>
            {t('worktree.create')}
          </button>
        </div>
      </div>
    </ModalFrame>
  );
}
