import type { ReactNode } from 'react';
import { Icon } from '../shared';
import type { useTranslate } from '../store';

type T = ReturnType<typeof useTranslate>;

export interface ConnectActions {
  addServer(): void;
  importSsh(): void;
  localShell(): void;
}

export function WelcomeStep({ t }: { t: T }) {
  const points = [
    ['monitor', t('onboard.point1')],
    ['clock', t('onboard.point2')],
    ['activity', t('onboard.point3')],
  ] as const;
  return (
    <div className="ob-step ob-center">
      <div className="ob-icon">
        <Icon name="terminal" size={44} />
      </div>
      <h2>{t('onboard.welcomeT')}</h2>
      <p className="ob-lead">{t('onboard.welcomeB')}</p>
      <ul className="ob-points">
        {points.map(([icon, text]) => (
          <li key={icon}>
            <Icon name={icon} size={16} />
            <span>{text}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}

function Card({ icon, title, line, onClick }: { icon: 'server' | 'file' | 'localShell'; title: string; line: string; onClick: () => void }) {
  return (
    <button type="button" className="ob-card" onClick={onClick}>
      <Icon name={icon} size={22} />
      <span className="ob-card-text">
        <b>{title}</b>
        <span>{line}</span>
      </span>
    </button>
  );
}

export function ConnectStep({ t, actions }: { t: T; actions: ConnectActions }) {
  return (
    <div className="ob-step">
      <h2>{t('onboard.connectT')}</h2>
      <p className="ob-lead">{t('onboard.connectB')}</p>
      <div className="ob-actions">
        <Card icon="server" title={t('onboard.addServer')} line={t('onboard.addServerH')} onClick={actions.addServer} />
        <Card icon="file" title={t('onboard.importSsh')} line={t('onboard.importSshH')} onClick={actions.importSsh} />
        <Card icon="localShell" title={t('onboard.localShell')} line={t('onboard.localShellH')} onClick={actions.localShell} />
      </div>
    </div>
  );
}

export function HooksStep({ t }: { t: T }) {
  return (
    <div className="ob-step">
      <h2>{t('onboard.hooksT')}</h2>
      <p className="ob-lead">{t('onboard.hooksB')}</p>
      <ol className="ob-list">
        <li>{t('onboard.hooks1')}</li>
        <li>
          {t('onboard.hooks2')} <kbd>Ctrl+K</kbd>
        </li>
        <li>{t('onboard.hooks3')}</li>
      </ol>
      <p className="field-hint">{t('onboard.hooksHint')}</p>
    </div>
  );
}

export function TourStep({ t }: { t: T }) {
  const pairs: [string, string][] = [
    [t('onboard.tour1T'), t('onboard.tour1B')],
    [t('onboard.tour2T'), t('onboard.tour2B')],
    [t('onboard.tour3T'), t('onboard.tour3B')],
    [t('onboard.tour4T'), t('onboard.tour4B')],
  ];
  return (
    <div className="ob-step">
      <h2>{t('onboard.tourT')}</h2>
      <div className="ob-tour">
        {pairs.map(([title, line]): ReactNode => (
          <div key={title}>
            <b>{title}</b>
            <span>{line}</span>
          </div>
        ))}
      </div>
    </div>
  );
}
