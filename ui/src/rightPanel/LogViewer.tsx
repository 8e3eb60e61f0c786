// The conversation of one past session, read from its log file.
import { useEffect, useState } from 'react';
import { backend } from '../bridge';
import { ModalFrame } from '../overlays';
import { useTranslate } from '../store';
import type { PanelHost } from './hosts';
import { errorText } from './panelActions';
import { agentLabel } from './resume';
import { readLog, type AgentSession, type LogMessage } from './sessionRecord';

export function LogViewer({
  session,
  host,
  onClose,
  onResume,
}: {
  session: AgentSession;
  host: PanelHost;
  onClose: () => void;
  onResume: (s: AgentSession) => void;
}) {
  const t = useTranslate();
  const [turns, setTurns] = useState<LogMessage[] | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    // An answer for a session this viewer no longer shows is dropped.
    let current = true;
    setTurns(null);
    setError(null);
    const request = host.server === null ? backend.sessionLogLocal(session.path) : backend.sessionLogRemote(host.key, session.path);
    request.then(
      (value) => current && setTurns(readLog(value)),
      (e: unknown) => current && setError(errorText(e)),
    );
    return () => {
      current = false;
    };
  }, [session.sessionId, session.path, host.key, host.server]);

  return (
    <ModalFrame onClose={onClose}>
      <div className="modal log-modal" data-testid="log-viewer">
        <div className="sess-head">
          <span title={session.path}>{session.title}</span>
          <button type="button" className="sess-close" title={t('common.close')} onClick={onClose}>
            ×
          </button>
        </div>
        <div className="log-turns">
          {turns === null && error === null && (
            <div className="sess-empty">
              <span className="spin" /> {t('sessions.loading')}
            </div>
          )}
          {error !== null && <div className="sess-empty sess-err">{error}</div>}
          {turns !== null && turns.length === 0 && <div className="sess-empty">{t('sessions.logEmpty')}</div>}
          {turns?.map((m, i) => (
            <div key={i} className={`log-turn lt-${m.role}`}>
              <div className="lt-role">{m.role === 'user' ? t('sessions.roleUser') : agentLabel(session.agent)}</div>
              <pre className="lt-text">{m.text}</pre>
            </div>
          ))}
        </div>
        <div className="log-actions">
          <button type="button" className="btn primary" onClick={() => onResume(session)}>
            ▶ {t('sessions.menuResume')}
          </button>
        </div>
      </div>
    </ModalFrame>
  );
}
