import { useRef, useState } from 'react';
import { findPane } from '../layout';
import type { Snippet } from '../model';
import { useModalDialog } from '../overlays';
import { useStore, useTranslate } from '../store';
import { pageRunEnv } from './env';
import { runSnippet, snippetKind, snippetsForPane } from './run';

const NO_SESSION_TOAST_MS = 3000;
const KIND_TOOLTIP = { agent: 'Claude · ', codex: 'Codex · ', gemini: 'Gemini · ', term: '' } as const;

function HideQuestion({ onDone }: { onDone: () => void }) {
  const t = useTranslate();
  const card = useRef<HTMLDivElement>(null);
  useModalDialog(onDone, card);
  const s = useStore.getState;
  return (
    <div className="confirm-overlay" onClick={(e) => e.target === e.currentTarget && onDone()}>
      <div className="confirm-card qb-ask" ref={card} role="alertdialog">
        <div className="confirm-msg">{t('quickBar.askTitle')}</div>
        <div className="confirm-actions">
          <button type="button" className="btn" onClick={onDone}>
            {t('common.cancel')}
          </button>
          <button
            type="button"
            className="btn"
            onClick={() => {
              s().hideQuickBarForNow();
              void s().updateSettings({ quickBarDismiss: 'session' });
              onDone();
            }}
          >
            {t('quickBar.askOnce')}
          </button>
          <button
            type="button"
            className="btn coord-ask-allow"
            onClick={() => {
              void s().updateSettings({ showQuickBar: false, quickBarDismiss: 'always' });
              onDone();
            }}
          >
            {t('quickBar.askAlways')}
          </button>
        </div>
      </div>
    </div>
  );
}

/** A row of buttons above the terminals, one per snippet that fits the active pane. */
export function QuickBar() {
  const t = useTranslate();
  const show = useStore((x) => x.settings?.showQuickBar !== false);
  const hidden = useStore((x) => x.quickBarHidden);
  const dismiss = useStore((x) => x.settings?.quickBarDismiss ?? '');
  const coordOn = useStore((x) => x.settings?.coordEnabled === true);
  const snippets = useStore((x) => x.snippets);
  const pane = useStore((x) => {
    const tab = x.tabs.find((tb) => tb.id === x.activeTabId);
    return tab ? findPane(tab.layout, tab.activePaneId) : null;
  });
  const [asking, setAsking] = useState(false);
  if (!show || hidden || !pane) return asking ? <HideQuestion onDone={() => setAsking(false)} /> : null;
  const offered = snippetsForPane(snippets, pane, coordOn);
  if (offered.length === 0) return null;

  const fire = async (snippet: Snippet) => {
    const s = useStore.getState();
    const tab = s.tabs.find((tb) => tb.id === s.activeTabId);
    const now = tab ? findPane(tab.layout, tab.activePaneId) : null;
    const outcome = await runSnippet(now, snippet, pageRunEnv());
    if (outcome === 'no-session') s.showToast(t('snippet.noSession'), NO_SESSION_TOAST_MS, 'warn');
  };
  const hide = () => {
    const s = useStore.getState();
    if (dismiss === 'always') void s.updateSettings({ showQuickBar: false });
    else if (dismiss === 'session') s.hideQuickBarForNow();
    else setAsking(true);
  };

  return (
    <div className="quick-bar">
      {offered.map((snippet, i) => {
        const kind = snippetKind(snippet);
        return (
          <button
            key={snippet.id || i}
            type="button"
            className={`qb-btn${kind === 'term' ? '' : ` qb-${kind}`}`}
            title={`${KIND_TOOLTIP[kind]}${snippet.body}`}
            onClick={() => void fire(snippet)}
          >
            <span className="qb-sign">{kind === 'term' ? '❯' : '✦'}</span>
            {snippet.name || snippet.body.slice(0, 24)}
          </button>
        );
      })}
      <button type="button" className="qb-hide" title={t('quickBar.hide')} onClick={hide}>
        ×
      </button>
      {asking && <HideQuestion onDone={() => setAsking(false)} />}
    </div>
  );
}
