// What the panes asked of each other, newest first.
import { useStore, useTranslate } from '../store';
import { activityEntry } from './activityRecord';

export function ActivityView() {
  const t = useTranslate();
  const log = useStore((s) => s.coordLog);
  const locale = useStore((s) => s.locale);
  if (log.length === 0) {
    return (
      <div className="sessions-body activity-view">
        <div className="sessions-empty">{t('activity.empty')}</div>
      </div>
    );
  }
  const entries = log.map(activityEntry).reverse();
  return (
    <div className="sessions-body activity-view">
      <div className="activity-head">
        <span>{t('activity.count', { n: log.length })}</span>
        <button type="button" className="btn" onClick={() => useStore.getState().clearActivity()}>
          {t('activity.clear')}
        </button>
      </div>
      <div className="activity-list">
        {entries.map((e, i) => (
          <div key={i} className={`act${e.ok ? '' : ' act-failed'}`}>
            <div className="act-top">
              <span className="act-time">{new Date(e.at).toLocaleTimeString(locale)}</span>
              <span className="act-op">{e.op}</span>
              <span className="act-who">
                {e.fromName || t('activity.unknownPane')}
                {e.target && ` → ${e.target}`}
              </span>
            </div>
            {e.text && <div className="act-text">{e.text}</div>}
            {!e.ok && e.error && <div className="act-error">{e.error}</div>}
          </div>
        ))}
      </div>
    </div>
  );
}
