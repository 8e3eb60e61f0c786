// The two cards over the main window after a start-up: restored panes to resume, and local
// sessions the daemon still keeps that no pane holds.
import { useId, type ReactNode } from 'react';
import { paneList } from '../layout';
import type { Pane, Tab } from '../model';
import { useStore, useTranslate } from '../store';
import { lastPathComponent, relativeAge } from './resume';

interface Row {
  tab: Tab;
  pane: Pane;
}

export function resumeRows(tabs: Tab[]): Row[] {
  return tabs.flatMap((tab) =>
    paneList(tab.layout)
      .filter((pane) => pane.resumeOffer || pane.startupOffer)
      .map((pane) => ({ tab, pane })),
  );
}

// The frame both cards share: a dialog titled by its heading, with a close button.
function CardFrame({ title, closeLabel, onClose, children }: { title: string; closeLabel: string; onClose: () => void; children: ReactNode }) {
  const titleId = useId();
  return (
    <div className="resume-card" role="dialog" aria-labelledby={titleId}>
      <div className="resume-card-title" id={titleId}>
        {title}
        <button className="resume-card-close" title={closeLabel} onClick={onClose}>
          ×
        </button>
      </div>
      {children}
    </div>
  );
}

export function ResumeCard({ now = Date.now }: { now?: () => number }) {
  const t = useTranslate();
  const open = useStore((s) => s.resumeCard);
  const tabs = useStore((s) => s.tabs);
  const locale = useStore((s) => s.locale);
  const requestResume = useStore((s) => s.requestResume);
  const close = useStore((s) => s.closeResumeCard);
  const rows = resumeRows(tabs);
  if (!open || rows.length === 0) return null;
  return (
    <CardFrame title={t('resume.cardTitle')} closeLabel={t('common.cancel')} onClose={close}>
      {rows.map(({ tab, pane }) => {
        const offer = pane.resumeOffer;
        const folder = offer ? offer.cwd : (pane.startupOffer?.cwd ?? '');
        return (
          <div className="resume-card-row" key={pane.id} data-pane-id={pane.id}>
            <span className="resume-card-folder">{lastPathComponent(folder) || tab.title}</span>
            <span className={offer ? 'resume-card-cmd is-agent' : 'resume-card-cmd'}>
              {offer ? t('resume.badge') : pane.startupOffer?.cmd}
            </span>
            {offer && <span className="resume-card-time">{relativeAge((now() - offer.at) / 60_000, locale)}</span>}
            {offer && pane.agentLastLine && <span className="resume-card-ask">{pane.agentLastLine}</span>}
            <button className="resume-card-open" onClick={() => requestResume(tab.id, pane.id, false)}>
              {t('resume.open')}
            </button>
            <button className="resume-card-run" onClick={() => requestResume(tab.id, pane.id, true)}>
              ▶ {t('resume.run')}
            </button>
          </div>
        );
      })}
      {rows.length > 1 && (
        <div className="resume-card-foot">
          <button className="resume-card-all" onClick={() => rows.forEach(({ tab, pane }) => requestResume(tab.id, pane.id, true))}>
            ▶ {t('resume.runAll')}
          </button>
        </div>
      )}
    </CardFrame>
  );
}

export function OrphanCard() {
  const t = useTranslate();
  const orphans = useStore((s) => s.orphanSessions);
  const locale = useStore((s) => s.locale);
  const adopt = useStore((s) => s.adoptDaemonSession);
  const end = useStore((s) => s.closeDaemonSession);
  const dismiss = useStore((s) => s.dismissOrphans);
  if (orphans.length === 0) return null;
  return (
    <CardFrame title={t('orphan.title')} closeLabel={t('common.cancel')} onClose={dismiss}>
      {orphans.map((o) => (
        <div className="resume-card-row" key={o.id} data-session-id={o.id}>
          <span className="resume-card-folder">{lastPathComponent(o.cwd ?? '') || t('orphan.unknownFolder')}</span>
          <span className="resume-card-time">{relativeAge(o.ageSecs / 60, locale)}</span>
          <button className="resume-card-run" onClick={() => adopt(o.id, o.cwd)}>
            {t('orphan.open')}
          </button>
          <button className="resume-card-open" onClick={() => end(o.id)}>
            {t('orphan.close')}
          </button>
        </div>
      ))}
    </CardFrame>
  );
}
