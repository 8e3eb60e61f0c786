// The pills a pane shows over its terminal: the quick-reply bar while its agent waits, the
// stall pill while it is silent, and the resume or re-run offer of a restored pane.
import type { Pane } from '../model';
import { useStore, useTranslate } from '../store';
import { shellFlavour } from '../terminal';
import { lastPathComponent, resumeCommand, startupCommand } from './resume';

export interface PaneActions {
  reply(tabId: string, paneId: string, text: string): void;
  runOffer(tabId: string, paneId: string, which: 'resume' | 'startup'): void;
  reconnect(tabId: string, paneId: string): void;
}

const QUICK_REPLIES: [label: string, text: string][] = [
  ['1', '1'],
  ['2', '2'],
  ['3', '3'],
  ['Enter', '\r'],
  ['Esc', '\x1b'],
];

export function QuickReplyBar({ tabId, pane, actions }: { tabId: string; pane: Pane; actions: PaneActions }) {
  const t = useTranslate();
  const quickApprove = useStore((s) => s.settings?.quickApprove === true);
  if (pane.status !== 'connected' || pane.agentState !== 'waiting' || !quickApprove) return null;
  return (
    <div className="approve-bar" onMouseDown={(e) => e.preventDefault()}>
      <span className="approve-label">{t('approve.hint')}</span>
      {QUICK_REPLIES.map(([label, text]) => (
        <button key={label} onClick={() => actions.reply(tabId, pane.id, text)}>
          {label}
        </button>
      ))}
    </div>
  );
}

export function StallPill({ tabId, pane, actions }: { tabId: string; pane: Pane; actions: PaneActions }) {
  const t = useTranslate();
  if (pane.agentState !== 'stalled') return null;
  return (
    <div className="stall-pill" onMouseDown={(e) => e.preventDefault()}>
      <span className="stall-label">{t('stall.hint')}</span>
      <button onClick={() => actions.reply(tabId, pane.id, '\r')}>{t('stall.enter')}</button>
      <button onClick={() => actions.reconnect(tabId, pane.id)}>{t('stall.reconnect')}</button>
    </div>
  );
}

export function ResumePill({ tabId, pane, actions }: { tabId: string; pane: Pane; actions: PaneActions }) {
  const t = useTranslate();
  const shell = useStore((s) => shellFlavour(pane.kind, s.settings?.defaultShell));
  const setPane = useStore((s) => s.setPane);
  if (pane.status !== 'connected') return null;
  const resume = pane.resumeOffer;
  const startup = resume ? undefined : pane.startupOffer;
  if (!resume && !startup) return null;
  const command = resume ? resumeCommand(resume, shell) : startupCommand(startup!, shell);
  return (
    <div className="resume-pill">
      <button className="resume-go" title={command} onClick={() => actions.runOffer(tabId, pane.id, resume ? 'resume' : 'startup')}>
        <span aria-hidden="true">↻</span> {t(resume ? 'resume.badge' : 'resume.startup')}{' '}
        <span className="resume-proj">{resume ? lastPathComponent(resume.cwd) : startup!.cmd}</span>
      </button>
      <button
        className="resume-x"
        title={t('common.cancel')}
        onClick={() => setPane(tabId, pane.id, resume ? { resumeOffer: undefined } : { startupOffer: undefined })}
      >
        ×
      </button>
    </div>
  );
}

export function PanePills(props: { tabId: string; pane: Pane; actions: PaneActions }) {
  return (
    <>
      <ResumePill {...props} />
      <QuickReplyBar {...props} />
      <StallPill {...props} />
    </>
  );
}
