// Past agent sessions of the chosen host: search, scope, agent filter, folder groups and paging.
import { useEffect, useMemo, useState } from 'react';
import { useStore, useTranslate } from '../store';
import { relativeAge } from '../agents';
import { shellFlavour } from '../terminal';
import { folderOnHost, type PanePlace, type PanelHost } from './hosts';
import { LogViewer } from './LogViewer';
import { resumeSession } from './panelActions';
import { agentLabel, agentResumeCommandLine } from './resume';
import { SessionMenu, type SessionMenuState } from './SessionMenu';
import type { AgentSession } from './sessionRecord';
import { agentTally, filterSessions, groupSessions, markMatch, pageGroups, SESSIONS_PAGE } from './sessionList';
import type { SessionCache } from './useSessionCache';

const onIf = (yes: boolean): string | undefined => (yes ? 'on' : undefined);

export function SessionsView({ cache, host, place }: { cache: SessionCache; host: PanelHost; place: PanePlace | null }) {
  const t = useTranslate();
  const locale = useStore((s) => s.locale);
  const defaultShell = useStore((s) => s.settings?.defaultShell);
  const [search, setSearch] = useState('');
  const [scope, setScope] = useState<'all' | 'cwd'>('all');
  const [agent, setAgent] = useState('all');
  const [shown, setShown] = useState(SESSIONS_PAGE);
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(new Set());
  const [menu, setMenu] = useState<SessionMenuState | null>(null);
  const [logOf, setLogOf] = useState<AgentSession | null>(null);

  const scopeFolder = folderOnHost(place, host.key);
  const list = cache.lists.get(host.key);
  const filtered = useMemo(
    () => filterSessions(list ?? [], { search, scopeFolder: scope === 'cwd' ? scopeFolder : null }),
    [list, search, scope, scopeFolder],
  );
  const tally = agentTally(filtered);
  const agentFilter = tally.some((a) => a.agent === agent) ? agent : 'all';
  const allAgents = agentFilter === 'all';
  const kept = allAgents ? filtered : filtered.filter((s) => s.agent === agentFilter);
  const page = pageGroups(groupSessions(kept), shown, collapsed);

  useEffect(() => setShown(SESSIONS_PAGE), [host.key, search, scope, agentFilter]);

  const shell = shellFlavour(host.server ? 'ssh' : 'local', defaultShell);
  const resume = (s: AgentSession) => {
    useStore.getState().toggleSessions(false);
    resumeSession(s, host.server);
  };
  const flip = (key: string) =>
    setCollapsed((old) => {
      const next = new Set(old);
      if (!next.delete(key)) next.add(key);
      return next;
    });

  return (
    <>
      <div className="sess-tools">
        <div className="sess-search">
          <span className="sess-sigil">⌕</span>
          <input value={search} placeholder={t('sessions.search')} onChange={(e) => setSearch(e.target.value)} />
          {search !== '' && (
            <button type="button" className="sess-clear" onClick={() => setSearch('')}>
              ×
            </button>
          )}
          <button
            type="button"
            className={`sess-inline${cache.loading ? ' loading' : ''}`}
            title={t('sessions.refresh')}
            onClick={() => cache.load(host.key, true)}
          >
            ⟳
          </button>
        </div>
        <div className="sess-scope">
          <button type="button" className={onIf(scope !== 'cwd')} onClick={() => setScope('all')}>
            {t('sessions.scopeAll')}
          </button>
          <button
            type="button"
            className={onIf(scope === 'cwd')}
            disabled={scopeFolder === null}
            title={scopeFolder ?? undefined}
            onClick={() => setScope('cwd')}
          >
            {t('sessions.scopeCwd')}
          </button>
        </div>
        {tally.length > 1 && (
          <div className="sess-scope sess-agents">
            <button type="button" className={onIf(allAgents)} onClick={() => setAgent('all')}>
              {t('sessions.scopeAll')}
            </button>
            {tally.map((a) => (
              <button key={a.agent} type="button" className={onIf(agentFilter === a.agent)} onClick={() => setAgent(a.agent)}>
                {agentLabel(a.agent)} {a.count}
              </button>
            ))}
          </div>
        )}
      </div>
      <div className="sess-list" data-testid="session-list">
        {cache.loading && !list && (
          <div className="sess-empty">
            <span className="spin" /> {t('sessions.loading')}
          </div>
        )}
        {cache.error !== null && <div className="sess-empty sess-err">{cache.error}</div>}
        {list && cache.error === null && kept.length === 0 && <div className="sess-empty">{t('sessions.empty')}</div>}
        {page.groups.map(({ group, collapsed: shut, sessions }) => (
          <div key={group.key} className="sess-group">
            <button type="button" className="sess-ghead" title={group.cwd ?? undefined} onClick={() => flip(group.key)}>
              <span className={`sess-chev${shut ? '' : ' openv'}`}>▸</span>
              <span className="sess-gname">{group.label}</span>
              <span className="sess-gcount">{group.sessions.length}</span>
            </button>
            {sessions.map((s) => (
              <div
                key={s.path}
                className="sess-item"
                tabIndex={0}
                role="button"
                title={agentResumeCommandLine(s, shell)}
                onClick={() => resume(s)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter' && e.target === e.currentTarget) resume(s);
                }}
                onContextMenu={(e) => {
                  e.preventDefault();
                  setMenu({ x: e.clientX, y: e.clientY, session: s });
                }}
              >
                <div className="sess-title">
                  <SessionTitle title={s.title} search={search} />
                </div>
                <div className="sess-meta">
                  <span className={`sess-ag ag-${s.agent}`}>{agentLabel(s.agent)}</span>
                  <span className="sess-time">{relativeAge((Date.now() - s.mtimeMs) / 60_000, locale)}</span>
                  <button
                    type="button"
                    className="sess-dots"
                    title={t('sessions.itemMenu')}
                    onClick={(e) => {
                      e.stopPropagation();
                      const r = e.currentTarget.getBoundingClientRect();
                      setMenu({ x: r.left, y: r.bottom, session: s });
                    }}
                  >
                    ⋯
                  </button>
                </div>
              </div>
            ))}
          </div>
        ))}
        {page.rest > 0 && (
          <button type="button" className="sess-more" onClick={() => setShown((n) => n + SESSIONS_PAGE)}>
            ▾ {t('sessions.more')} ({page.rest})
          </button>
        )}
      </div>
      {menu && (
        <SessionMenu
          menu={menu}
          host={host}
          shell={shell}
          onClose={() => setMenu(null)}
          onResume={resume}
          onViewLog={(s) => setLogOf(s)}
        />
      )}
      {logOf && (
        <LogViewer
          session={logOf}
          host={host}
          onClose={() => setLogOf(null)}
          onResume={(s) => {
            setLogOf(null);
            resume(s);
          }}
        />
      )}
    </>
  );
}

function SessionTitle({ title, search }: { title: string; search: string }) {
  const m = markMatch(title, search);
  if (!m) return <>{title}</>;
  return (
    <>
      {m.before}
      <mark className="sess-mark">{m.match}</mark>
      {m.after}
    </>
  );
}
