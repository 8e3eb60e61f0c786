import { backend } from '../bridge';
import { useStore, useTranslate } from '../store';

/** Stays until dismissed: the file's own error text names the line and column to fix. */
export function ConfigErrorNotice() {
  const t = useTranslate();
  const error = useStore((s) => s.configError);
  const setConfigError = useStore((s) => s.setConfigError);
  if (error === null) return null;
  return (
    <div className="config-error" role="alert">
      <span className="config-error-text">{t('config.loadFailed', { err: error })}</span>
      <button type="button" onClick={() => void backend.openConfig(false).catch(() => undefined)}>
        {t('config.openFile')}
      </button>
      <button type="button" aria-label={t('common.close')} onClick={() => setConfigError(null)}>
        ×
      </button>
    </div>
  );
}
