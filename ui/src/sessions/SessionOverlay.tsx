import { useState } from 'react';
import type { Pane } from '../model';
import { paneSession } from './registry';
import { EMPTY_UI, useSessionUi, type PasswordCardState } from './sessionUi';
import { useTranslate } from '../store';

export interface SessionOverlayProps {
  tabId: string;
  pane: Pane;
  tabActive: boolean;
}

/** The pane's session pills and cards: reconnect progress, missing tmux, password, ended. */
export function SessionOverlay({ pane, tabActive }: SessionOverlayProps) {
  const t = useTranslate();
  const ui = useSessionUi((s) => s.panes[pane.id] ?? EMPTY_UI);
  const session = () => paneSession(pane.id);
  const ended = (pane.status === 'error' || pane.status === 'closed') && tabActive && ui.passwordCard === null;
  return (
    <>
      {ui.retryAttempt !== null && (
        <div className="retry-pill">
          <span className="retry-spinner retry-spin">⟳</span> {t('term.reconnectAttempt', { n: ui.retryAttempt })}{' '}
          <button className="btn" onClick={() => session()?.cancelLoop()}>
            {t('common.cancel')}
          </button>
        </div>
      )}
      {pane.status === 'connected' && pane.tmuxMissing && (
        <div className="notmux-pill">
          ⚠ {t('notmux.title')}{' '}
          <button className="btn" onClick={() => session()?.installTmux()}>{t('notmux.install')}</button>
          <button className="btn" onClick={() => session()?.retryStartup()}>{t('notmux.retry')}</button>
          <button className="btn" onClick={() => session()?.runWithoutTmux()}>{t('notmux.skip')}</button>
          <button className="btn" title={t('common.close')} onClick={() => session()?.dismissTmux()}>×</button>
        </div>
      )}
      {ui.passwordCard !== null && tabActive && <PasswordCard key={cardKey(ui.passwordCard)} card={ui.passwordCard} paneId={pane.id} />}
      {ended && (
        <div className="reconnect-overlay">
          <div className="reconnect-card">
            <div className="reconnect-title">{t(pane.status === 'error' ? 'term.connectionError' : 'term.sessionEnded')}</div>
            {pane.error && <div className="reconnect-err">{pane.error}</div>}
            <button className="btn primary" onClick={() => void session()?.reconnect()}>
              {t('term.reconnect')}
            </button>
          </div>
        </div>
      )}
    </>
  );
}

// Each opening of the card is a fresh card: its field and check box start empty.
const cardIds = new WeakMap<PasswordCardState, number>();
let nextCardId = 0;
function cardKey(card: PasswordCardState): number {
  let id = cardIds.get(card);
  if (id === undefined) {
    nextCardId += 1;
    id = nextCardId;
    cardIds.set(card, id);
  }
  return id;
}

function PasswordCard({ card, paneId }: { card: PasswordCardState; paneId: string }) {
  const t = useTranslate();
  const [value, setValue] = useState('');
  const [save, setSave] = useState(false);
  const { server } = card;
  const submit = () => {
    if (value !== '') void paneSession(paneId)?.submitPassword(card, value, save);
  };
  const cancel = () => paneSession(paneId)?.closePasswordCard();
  return (
    <div className="reconnect-overlay">
      <div className="reconnect-card pw-card">
        <div className="reconnect-title">{t(card.retry ? 'term.authRetry' : 'term.needPassword')}</div>
        <div className="pw-target">
          {card.jump && <span className="pw-jump-tag">{t('server.jump')}</span>}
          {`${server.user}@${server.host}:${server.port}`}
        </div>
        <div className="field">
          <input
            type="password"
            autoFocus
            value={value}
            onChange={(e) => setValue(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') submit();
              else if (e.key === 'Escape') cancel();
            }}
          />
        </div>
        {card.jump ? (
          <div className="pw-note">{t('term.jumpAlwaysSave')}</div>
        ) : (
          <label className="pw-save">
            <input type="checkbox" checked={save} onChange={(e) => setSave(e.target.checked)} /> {t('password.save')}
          </label>
        )}
        <div className="pw-actions">
          <button className="btn" onClick={cancel}>{t('common.cancel')}</button>
          <button className="btn primary" disabled={value === ''} onClick={submit}>{t('sidebar.connect')}</button>
        </div>
      </div>
    </div>
  );
}
