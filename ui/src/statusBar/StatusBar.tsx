// The one-line strip under the terminal area: the active pane on the left, live items on the right.
import { call } from '../bridge';
import type { Pane, Tab } from '../model';
import { Icon, MarkedTitle } from '../shared';
import { useStore, useTranslate } from '../store';
import { activePaneOf } from '../tabs';
import { shellFlavour } from '../terminal';
import { UsageItem } from '../usage';
import { agentCounts } from './counts';
import { forwardsChip } from './forwards';
import { pickImageFile, uploadImageToPane } from './upload';
import './statusBar.css';


const UPLOAD_FAILURE_TOAST_MS = 6000;
const STATUS_KEY = { connecting: 'status.connecting', connected: 'status.connected', closed: 'status.closed', error: 'status.error' } as const;
const AGENT_KEY = { working: 'agent.working', waiting: 'agent.waiting', stalled: 'agent.stalled', done: 'agent.done' } as const;

function activeTabAndPane(tabs: Tab[], activeTabId: string | null): { tab: Tab; pane: Pane } | null {
  const tab = tabs.find((x) => x.id === activeTabId);
  return tab ? { tab, pane: activePaneOf(tab) } : null;
}

export function StatusBar() {
  const t = useTranslate();
  const tabs = useStore((s) => s.tabs);
  const activeTabId = useStore((s) => s.activeTabId);
  const servers = useStore((s) => s.servers);
  const settings = useStore((s) => s.settings);
  const broadcast = useStore((s) => s.broadcast);
  const broadcastScope = useStore((s) => s.broadcastScope);
  const store = useStore.getState;

  const active = activeTabAndPane(tabs, activeTabId);
  const pane = active?.pane ?? null;
  const counts = agentCounts(tabs, settings?.agentDetect);
  const forwards = forwardsChip(pane, servers);
  const pasteOn = settings?.pasteUpload === true;

  const uploadImage = async () => {
    if (!pane) return;
    const path = await pickImageFile(call).catch(() => null);
    if (!path) return;
    const outcome = await uploadImageToPane(call, pane, path, shellFlavour(pane.kind, settings?.defaultShell));
    if (outcome.kind === 'failed') store().showToast(outcome.error, UPLOAD_FAILURE_TOAST_MS, 'warn');
    if (outcome.kind === 'unsafe') store().showToast(t('path.controlChars'), UPLOAD_FAILURE_TOAST_MS, 'warn');
  };

  return (
    <div className="statusbar" data-testid="statusbar">
      <div className="status-left">
        {pane ? <PaneSummary tab={active!.tab} pane={pane} t={t} /> : <span className="status-muted">{t('status.noSession')}</span>}
      </div>
      <div className="status-right">
        {counts && (
          <button
            type="button"
            className={`status-item agent-chip${counts.wait > 0 ? ' has-waiting' : ''}`}
            title={t('agent.chipHint')}
            onClick={() => store().gotoWaitingPane()}
          >
            {counts.wait > 0 && (
              <span className="chip-wait marked">
                <Icon name="pause" size={11} />
                {counts.wait}
              </span>
            )}
            {counts.work > 0 && <span className="chip-work">▶ {counts.work}</span>}
            {counts.done > 0 && <span className="chip-done">✓ {counts.done}</span>}
          </button>
        )}
        {forwards && (
          <button
            type="button"
            className="status-item fwd-chip"
            title={forwards.tooltip}
            onClick={() => void call('plugin:opener|open_url', { url: forwards.address }).catch(() => undefined)}
          >
            {forwards.label}
          </button>
        )}
        {pane?.cwd && (
          <span className="status-item cwd" title={pane.cwd}>
            <bdi dir="ltr">{pane.cwd}</bdi>
          </span>
        )}
        <UsageItem />
        {broadcast && (
          <span className="status-item broadcast-live" title={t('palette.broadcast')}>
            <button type="button" className="broadcast-label" onClick={() => store().toggleBroadcast(false)}>
              ⦿ {t('broadcast.on')}
            </button>
            <button
              type="button"
              className="broadcast-scope"
              title={t('broadcast.scopeHint')}
              onClick={() => store().setBroadcastScope(broadcastScope === 'all' ? 'tab' : 'all')}
            >
              {broadcastScope === 'all' ? t('broadcast.all') : t('broadcast.tab')}
            </button>
          </span>
        )}
        <button
          type="button"
          className={`status-item paste-toggle${pasteOn ? ' on' : ''}`}
          title={pasteOn ? t('paste.toggleOn') : t('paste.toggleOff')}
          onClick={() => void store().updateSettings({ pasteUpload: !pasteOn })}
        >
          <span className="marked">
            <Icon name="image" size={12} />
            {pasteOn ? 'ON' : 'OFF'}
          </span>
        </button>
        {pane && (
          <button type="button" className="status-item paste-pick" title={t('paste.pickFile')} onClick={() => void uploadImage()}>
            ⬆
          </button>
        )}
        {pane?.cols && pane.rows ? (
          <span className="status-item term-size" title={`UTF-8 · ${pane.kind === 'ssh' ? 'xterm-256color' : 'shell'}`}>
            {pane.cols}×{pane.rows}
          </span>
        ) : null}
        <span className="status-item muted">Ctrl+K</span>
      </div>
    </div>
  );
}

function PaneSummary({ tab, pane, t }: { tab: Tab; pane: Pane; t: ReturnType<typeof useTranslate> }) {
  const agent = pane.status === 'connected' && pane.agentState && pane.agentState !== 'idle' ? pane.agentState : null;
  return (
    <>
      <span className={`status-kind ${pane.kind} ${pane.status}`}>{pane.kind === 'ssh' ? '⌁' : '›_'}</span>
      <span className="status-title">
        <MarkedTitle title={tab.title || pane.title} />
      </span>
      {pane.kind === 'ssh' && pane.host && (
        <span className="status-sep">{pane.user ? `${pane.user}@${pane.host}` : pane.host}</span>
      )}
      {agent ? (
        <span className={`status-badge agent-${agent}`}>{t(AGENT_KEY[agent])}</span>
      ) : (
        <span className={`status-badge ${pane.status}`}>{t(STATUS_KEY[pane.status])}</span>
      )}
    </>
  );
}
