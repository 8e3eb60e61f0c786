import { useEffect, useState } from 'react';
import { command } from '../bridge';
import { ModalFrame } from '../overlays';
import { useStore } from '../store';
import { parseReleases, releaseNotesTexts, type Release } from './releases';
import './changelog.css';

/** The published versions and their change texts; shown while the store's `changelogOpen` is true. */
export function ReleaseNotes() {
  const locale = useStore((s) => s.locale);
  const texts = releaseNotesTexts(locale);
  const [releases, setReleases] = useState<Release[] | null>(null);
  const [failed, setFailed] = useState(false);
  const close = () => useStore.getState().toggleChangelog(false);
  useEffect(() => {
    let live = true;
    command('fetch_changelog', {}).then(
      (text) => {
        if (!live) return;
        const list = parseReleases(text);
        if (list === null) setFailed(true);
        else setReleases(list);
      },
      () => live && setFailed(true),
    );
    return () => {
      live = false;
    };
  }, []);
  return (
    <ModalFrame onClose={close} className="modal-backdrop release-notes changelog-backdrop">
      <div className="modal changelog-modal">
        <h2>{texts.heading}</h2>
        {failed ? (
          <p className="field-hint">{texts.failed}</p>
        ) : releases === null ? (
          <p className="field-hint">{texts.loading}</p>
        ) : releases.length === 0 ? (
          <p className="field-hint">{texts.empty}</p>
        ) : (
          <div className="changelog-list">
            {releases.map((r, i) => (
              <div className="changelog-item" key={`${r.version}-${i}`}>
                <div className="changelog-ver">v{r.version}</div>
                {/* Text from the network: shown as text, never as markup. */}
                {r.changelog !== undefined && <div className="changelog-body">{r.changelog}</div>}
              </div>
            ))}
          </div>
        )}
        <div className="modal-actions">
          <button type="button" className="btn" onClick={close}>
            {texts.close}
          </button>
        </div>
      </div>
    </ModalFrame>
  );
}
