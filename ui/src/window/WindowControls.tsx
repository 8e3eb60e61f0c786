import { useEffect, useState } from 'react';
import { requestWindowClose, windowOp } from './windowOps';
import { useTranslate } from '../store';

function MaxIcon({ maximized }: { maximized: boolean }) {
  return (
    <svg width="10" height="10" viewBox="0 0 10 10" fill="none" stroke="currentColor" strokeWidth="1" aria-hidden>
      {maximized ? (
        <>
          <rect x="0.5" y="2.5" width="7" height="7" />
          <path d="M2.5 2.5V0.5h7v7h-2" />
        </>
      ) : (
        <rect x="0.5" y="0.5" width="9" height="9" />
      )}
    </svg>
  );
}

/** Minimise, maximise/restore and close, for the custom title bar. */
export function WindowControls() {
  const t = useTranslate();
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    const read = () => void windowOp('is_maximized').then((v) => setMaximized(v === true));
    read();
    // The page's own resize follows every resize of the window.
    window.addEventListener('resize', read);
    return () => window.removeEventListener('resize', read);
  }, []);
  return (
    <div className="win-controls">
      <button type="button" className="wc-btn" title={t('win.minimize')} aria-label={t('win.minimize')} onClick={() => void windowOp('minimize')}>
        <svg width="10" height="10" viewBox="0 0 10 10" stroke="currentColor" aria-hidden>
          <path d="M0 5.5h10" />
        </svg>
      </button>
      <button type="button" className="wc-btn" title={t('win.maximize')} aria-label={t('win.maximize')} onClick={() => void windowOp('toggle_maximize')}>
        <MaxIcon maximized={maximized} />
      </button>
      <button type="button" className="wc-btn wc-close" title={t('win.close')} aria-label={t('win.close')} onClick={requestWindowClose}>
        <svg width="10" height="10" viewBox="0 0 10 10" stroke="currentColor" aria-hidden>
          <path d="M0.5 0.5l9 9M9.5 0.5l-9 9" />
        </svg>
      </button>
    </div>
  );
}
