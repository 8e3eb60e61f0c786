import { useStore } from '../store';
import { updateTexts } from './texts';

export function UpdatedBanner() {
  const version = useStore((s) => s.justUpdatedTo);
  const locale = useStore((s) => s.locale);
  if (version === null) return null;
  const t = updateTexts(locale);
  const { toggleChangelog, setJustUpdated } = useStore.getState();
  return (
    <div className="updated-banner">
      <span className="updated-banner-msg">{t.banner(version)}</span>
      <button
        type="button"
        className="updated-banner-link"
        onClick={() => {
          toggleChangelog(true);
          setJustUpdated(null);
        }}
      >
        {t.bannerLink}
      </button>
      <button type="button" className="updated-banner-close" aria-label={t.bannerClose} onClick={() => setJustUpdated(null)}>
        ×
      </button>
    </div>
  );
}
