import { useRef } from 'react';
import { useModalDialog } from '../overlays';
import { useTranslate } from '../store';

export function QuitConfirm({ count, onCancel, onQuit }: { count: number; onCancel(): void; onQuit(): void }) {
  const t = useTranslate();
  const card = useRef<HTMLDivElement>(null);
  useModalDialog(onCancel, card);
  return (
    <div
      className="confirm-overlay"
      onClick={(e) => {
        if (e.target === e.currentTarget) onCancel();
      }}
    >
      <div ref={card} className="confirm-card" role="alertdialog" aria-modal="true">
        <div className="confirm-msg">
          <svg className="confirm-icon" width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.6" aria-hidden>
            <path d="M15 4h5v16h-5 M10 8l-4 4 4 4 M6 12h10" />
          </svg>
          {t('app.confirmQuit', { n: count })}
        </div>
        <div className="confirm-actions">
          <button type="button" className="btn" autoFocus onClick={onCancel}>
            {t('common.cancel')}
          </button>
          <button type="button" className="btn danger" onClick={onQuit}>
            {t('app.quit')}
          </button>
        </div>
      </div>
    </div>
  );
}
