// "Put this worktree away?": asks git what state a pane's worktree is in, then removes it in a new tab.
import { useEffect, useRef, useState } from 'react';
import { command } from '../bridge';
import { findPane } from '../layout';
import type { Pane } from '../model';
import { useModalDialog } from '../overlays';
import { useStore, useTranslate } from '../store';
import { worktreeRemoveCommand, type RemoveMode } from './commands';
import './worktree.css';
import { PROBE_LIST_LIMIT, readProbe, statusEntry, type WorktreeProbe } from './probe';

const BUSY = new Set(['working', 'waiting', 'stalled']);

function usePane(target: { tabId: string; paneId: string }): Pane | null {
  return useStore((s) => {
    const tab = s.tabs.find((x) => x.id === target.tabId);
    return tab ? (findPane(tab.layout, target.paneId) ?? null) : null;
  });
}

export function WorktreeCleanupDialog({ target }: { target: { tabId: string; paneId: string } }) {
  const t = useTranslate();
  const pane = usePane(target);
  const close = () => useStore.getState().openWorktreeCleanup(null);
  const card = useRef<HTMLDivElement>(null);
  useModalDialog(close, card);
  const folder = pane ? pane.cwd || pane.launchCwd || '' : '';
  const serverId = pane?.kind === 'ssh' ? (pane.serverId ?? null) : null;
  const [probe, setProbe] = useState<WorktreeProbe | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [sure, setSure] = useState<'discard' | 'branch' | null>(null);

  useEffect(() => {
    if (folder === '') return;
    let current = true;
    setProbe(null);
    setError(null);
    setSure(null);
    command('worktree_probe', { path: folder, serverId })
      .then((v) => current && setProbe(readProbe(v)))
      .catch((e) => current && setError(e instanceof Error ? e.message : String(e)));
    return () => {
      current = false;
    };
  }, [folder, serverId]);

  if (!pane) return null;
  const busy = pane.sawAgent === true && BUSY.has(pane.agentState ?? '');
  const dirty = probe ? probe.modified + probe.untracked : 0;
  const canRemove = probe?.isWorktree === true && !busy;
  const split = probe ? t('wtc.dirtySplit', { mod: probe.modified, untracked: probe.untracked }) : '';

  const run = (mode: RemoveMode) => {
    if (!probe) return;
    const s = useStore.getState();
    const command = worktreeRemoveCommand(probe.repo, folder, probe.branch, mode);
    const title = t('wtc.tabTitle', { branch: probe.branch });
    const server = serverId ? s.servers.find((x) => x.id === serverId) : undefined;
    if (server?.kind === 'ssh') s.openSshTab(server, undefined, { startup: command, title });
    else s.openLocalTab(title, { startup: command, cwd: probe.repo });
    close();
  };

  return (
    <div className="confirm-overlay" onClick={(e) => e.target === e.currentTarget && close()}>
      <div ref={card} className="confirm-card coord-ask" role="alertdialog" aria-modal="true" data-testid="worktree-cleanup">
        <div className="confirm-msg">{t('wtc.title')}</div>
        {error !== null && <div className="setting-hint">{error}</div>}
        {probe === null && error === null && <div>{t('wtc.checking')}</div>}
        {probe && !probe.isWorktree && <div>{t('wtc.notWorktree')}</div>}
        {probe?.isWorktree && (
          <>
            <div className="coord-ask-rows">
              <div>
                <span>{t('wtc.folder')}</span> <span className="coord-ask-path">{folder}</span>
              </div>
              <div>
                <span>{t('wtc.repo')}</span> <span className="coord-ask-path">{probe.repo}</span>
              </div>
              <div>
                <span>{t('wtc.branch')}</span> <b>{probe.branch}</b>
              </div>
              <div>
                <span>{t('wtc.state')}</span> {dirty > 0 ? split : t('wtc.clean')} · {t(probe.merged ? 'wtc.merged' : 'wtc.unmerged')}
              </div>
            </div>
            {busy ? <div className="setting-hint">{t('wtc.busy')}</div> : dirty > 0 && <div className="setting-hint">{t('wtc.dirtyWarn')}</div>}
            {probe.status.length > 0 && (
              <details className="wtc-list">
                <summary>{t('wtc.willLose', { n: probe.status.length })}</summary>
                {probe.status.map((line) => {
                  const e = statusEntry(line);
                  return (
                    <div key={line} className={e.untracked ? 'wtc-untracked' : undefined}>
                      <span className="wtc-mark">{e.mark}</span> <span className="wtc-path">{e.path}</span>
                      {e.untracked && <small> {t('wtc.untrackedNote')}</small>}
                    </div>
                  );
                })}
              </details>
            )}
            {probe.diff.length > 0 && (
              <details className="wtc-list">
                <summary>{t('wtc.brings')}</summary>
                <pre className="wtc-diff">{probe.diff.join('\n')}</pre>
              </details>
            )}
            {probe.truncated && <div className="setting-hint">{t('wtc.truncated', { n: PROBE_LIST_LIMIT })}</div>}
          </>
        )}
        <div className="confirm-actions coord-ask-actions">
          <button type="button" className="btn" onClick={close}>
            {t('common.cancel')}
          </button>
          {sure === 'discard' ? (
            <button type="button" className="btn" disabled={!canRemove} onClick={() => run('discard')}>
              {dirty > 0 ? t('wtc.discardSureDirty', { mod: probe?.modified ?? 0, untracked: probe?.untracked ?? 0 }) : t('wtc.discardSure')}
            </button>
          ) : (
            <button type="button" className="btn" disabled={!canRemove} onClick={() => setSure('discard')}>
              {t('wtc.discard')}
            </button>
          )}
          {sure === 'branch' ? (
            <button type="button" className="btn" disabled={!canRemove} onClick={() => run('branch')}>
              {t('wtc.branchSure', { branch: probe?.branch ?? '' })}
            </button>
          ) : (
            <button type="button" className="btn" disabled={!canRemove} onClick={() => setSure('branch')}>
              {t('wtc.branchOnly')}
            </button>
          )}
          <button type="button" className="btn" disabled={!canRemove || dirty > 0} onClick={() => run('keep')}>
            {t('wtc.keepBranch')}
          </button>
          <button type="button" className="btn coord-ask-allow" disabled={!canRemove || dirty > 0} onClick={() => run('merge')}>
            {t('wtc.mergeThen')}
          </button>
        </div>
      </div>
    </div>
  );
}
