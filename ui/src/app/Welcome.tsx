import { Icon } from '../shared';
import { useTranslate } from '../store';

export function Welcome() {
  const t = useTranslate();
  const hints: [string, string][] = [
    ['N', t('sidebar.actionNew')],
    ['S', t('sidebar.actionShell')],
    ['^K', t('sc.palette')],
    ['^,', t('sc.settings')],
  ];
  return (
    <div className="welcome" data-testid="welcome">
      <div className="welcome-appicon">
        <Icon name="terminal" size={44} />
      </div>
      <div className="welcome-word">
        QUORVANE<span className="welcome-caret">█</span>
      </div>
      <div className="welcome-sub">{t('welcome.subtitle')}</div>
      <div className="welcome-hints">
        {hints.map(([key, label]) => (
          <span key={key} className="welcome-hint">
            <span className="kc">{key}</span> {label}
          </span>
        ))}
      </div>
    </div>
  );
}
