// The resizable column at the right edge: past sessions, files, live agents and coordination activity.
import { useEffect, useMemo, useRef, useState } from 'react';
import type { MessageKey } from '../i18n';
import type { Tab } from '../model';
import { resizeHandle } from '../shared';
import { useDismiss } from '../overlays';
import { useStore, useTranslate } from '../store';
import { ActivityView } from './ActivityView';
import { AgentsView } from './AgentsView';
import { FilesView, useExplorer } from './files';
import { alertCount } from './agentRows';
import { HostRow } from './HostRow';
import { activePlace, LOCAL_HOST, panelHosts } from './hosts';
import { SessionsView } from './SessionsView';
import { useSessionCache } from './useSessionCache';
import './rightPanel.css';

export type PanelView = 'sessions' | 'files' | 'agents' | 'activity';

const VIEWS: { view: PanelView; key: MessageKey }[] = [
  { view: 'sessions', key: 'sessions.viewSessions' },
  { view: 'files', key: 'sessions.viewFiles' },
  { view: 'agents', key: 'sessions.viewAgents' },
  { view: 'activity', key: 'sessions.viewActivity' },
];

// A closed panel watches this instead of the tabs, so pane changes cost it nothing.
const NO_TABS: Tab[] = [];

/** Mounted for the window's life: the chosen view and host outlast a close and reopen. */
export function RightPanel() {
  const t = useTranslate();
  const open = useStore((s) => s.sessionsOpen);
  const width = useStore((s) => s.rightPanelWidth);
  const tabs = useStore((s) => (s.sessionsOpen ? s.tabs : NO_TABS));
  const activeTabId = useStore((s) => s.activeTabId);
  const servers = useStore((s) => s.servers);
  const [view, setView] = useState<PanelView>('sessions');
  const [hostKey, setHostKey] = useState(LOCAL_HOST);
  const [hostMenu, setHostMenu] = useState(false);
  const asideRef = useRef<HTMLElement>(null);
  const cache = useSessionCache();
  const close = () => useStore.getState().toggleSessions(false);

  const hosts = useMemo(() => panelHosts(servers, tabs, t('sessions.local')), [servers, tabs, t]);
  const host = hosts.find((h) => h.key === hostKey) ?? hosts[0];
  const place = useMemo(() => activePlace(tabs, activeTabId), [tabs, activeTabId]);
  const explorer = useExplorer(open, view === 'files', host, place);

  // While closed the panel sees no tabs, so it would find every server gone.
  useEffect(() => {
    if (open && host.key !== hostKey) setHostKey(LOCAL_HOST);
  }, [open, host.key, hostKey]);
  useEffect(() => {
    if (!open) setHostMenu(false);
  }, [open]);

  const { load } = cache;
  useEffect(() => {
    if (open && view === 'sessions') load(host.key, false);
  }, [open, view, host.key, load]);

  useDismiss(open, close, asideRef, { nonModal: true });

  if (!open) return null;
  const alerts = alertCount(tabs);

  return (
    <aside ref={asideRef} className="right-panel" style={{ width }} data-testid="right-panel">
      <div
        className="rp-resize"
        onPointerDown={resizeHandle((x) => useStore.getState().setRightPanelWidth(window.innerWidth - x))}
      />
      <div className="sess-head">
        <div className="sess-views">
          {VIEWS.map((v) => (
            <button key={v.view} type="button" className={view === v.view ? 'on' : undefined} onClick={() => setView(v.view)}>
              {t(v.key)}
              {v.view === 'agents' && alerts > 0 && <span className="agv-alert">{alerts}</span>}
            </button>
          ))}
        </div>
      </div>
      {view !== 'activity' && (
        <HostRow
          hosts={hosts}
          host={host}
          open={hostMenu}
          onOpen={setHostMenu}
          onChoose={(key) => {
            setHostKey(key);
            setHostMenu(false);
          }}
        />
      )}
      {view === 'sessions' && <SessionsView cache={cache} host={host} place={place} />}
      {view === 'files' && <FilesView explorer={explorer} host={host} place={place} />}
      {view === 'agents' && <AgentsView tabs={tabs} />}
      {view === 'activity' && <ActivityView />}
    </aside>
  );
}
