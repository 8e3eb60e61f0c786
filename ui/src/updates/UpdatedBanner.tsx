import { useStore } from '../store';
import './updates.css';

const TEXTS = {
  en: { updated: 'Updated to v', link: "What's new", dismiss: 'Dismiss' },
  ko: { updated: '업데이트 완료 — v', link: '변경 내역', dismiss: '닫기' },
};

/** The note after an update; it stays until the user follows its link or dismisses it. */
export function UpdatedBanner() {
  const version = useStore((s) => s.justUpdatedTo);
  const locale = useStore((s) => s.locale);
  if (version === null) return null;
  const texts = locale === 'ko' ? TEXTS.ko : TEXTS.en;
  const st = () => useStore.getState();
  return (
    <div className="updated-banner" role="status">
      <span className="updated-banner-msg">
        {texts.updated}
        {version}
      </span>
      <button
        type="button"
        className="updated-banner-link"
        onClick={() => {
          st().toggleChangelog(true);
          st().setJustUpdated(null);
        }}
      >
        {texts.link}
      </button>
      <button type="button" className="updated-banner-close" aria-label={texts.dismiss} onClick={() => st().setJustUpdated(null)}>
        ×
      </button>
    </div>
  );
}
