import { useState } from 'react';
import { useTranslate } from '../../store';
import { cardMatches, GUIDE_GROUPS, guidePieces } from '../guide';

function Marked({ text, search }: { text: string; search: string }) {
  return (
    <>
      {guidePieces(text, search).map((p, i) =>
        p.kind === 'mark' ? (
          <mark key={i} className="sess-mark">
            {p.text}
          </mark>
        ) : p.kind === 'key' ? (
          <kbd key={i}>{p.text}</kbd>
        ) : (
          <span key={i}>{p.text}</span>
        ),
      )}
    </>
  );
}

export function Guide() {
  const t = useTranslate();
  const [search, setSearch] = useState('');
  const groups = GUIDE_GROUPS.map((g) => ({
    ...g,
    cards: g.cards.filter((c) => cardMatches(t(c.titleKey), t(c.bodyKey), search)),
  }));
  const total = groups.reduce((n, g) => n + g.cards.length, 0);
  return (
    <>
      <div className="sess-search guide-search">
        <span>⌕</span>
        <input type="text" value={search} placeholder={t('guide.searchPh')} onChange={(e) => setSearch(e.currentTarget.value)} />
        {search !== '' && (
          <button type="button" className="icon" onClick={() => setSearch('')}>
            ×
          </button>
        )}
      </div>
      {search.trim() !== '' && <p className="setting-hint">{total > 0 ? t('guide.results', { n: total }) : t('guide.noResults')}</p>}
      {groups.map((g, i) =>
        g.cards.length === 0 ? null : (
          <div key={g.titleKey} className={`guide-group gg-${i}`}>
            <h3>
              <i className="guide-icon" /> {t(g.titleKey)} <span>{g.cards.length}</span>
            </h3>
            <div className="guide-grid">
              {g.cards.map((c) => (
                <div key={c.titleKey} className="guide-card">
                  <b>
                    <Marked text={t(c.titleKey)} search={search} />
                  </b>
                  <p>
                    <Marked text={t(c.bodyKey)} search={search} />
                  </p>
                </div>
              ))}
            </div>
          </div>
        ),
      )}
    </>
  );
}
