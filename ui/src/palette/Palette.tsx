import { useEffect, useMemo, useRef, useState } from 'react';
import { MarkedTitle } from '../shared';
import { ModalFrame } from '../overlays';
import { useStore, useTranslate } from '../store';
import { openPaneSearch, getPaneTranscript } from '../terminal';
import { activePane, buildEntries, type PaletteEntry } from './entries';
import { filterEntries } from './score';
import { searchTranscripts, type TranscriptHit, type TranscriptResult } from './transcripts';
import './palette.css';

const PANE_SEARCH_DELAY_MS = 60;

/** The keyboard list of every action; shown while the store's `paletteOpen` is true. */
export function Palette() {
  const t = useTranslate();
  const state = useStore();
  const { servers, snippets, workspaces, locale, settings, broadcast } = state;
  // The bridge entries are offered only while the active pane is an SSH one.
  const activeKind = activePane(state)?.kind;
  const entries = useMemo(
    () => buildEntries(useStore.getState()),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [servers, snippets, workspaces, locale, settings?.coordEnabled, broadcast, activeKind],
  );
  const [input, setInput] = useState('');
  const [selected, setSelected] = useState(0);
  const [found, setFound] = useState<TranscriptResult | null>(null);
  const box = useRef<HTMLInputElement>(null);
  const close = () => useStore.getState().togglePalette(false);

  const searching = input.startsWith('?');
  const searchText = input.slice(1).trim();
  const shown = searching ? [] : filterEntries(entries, input);
  const hits = found?.hits ?? [];
  const count = searching ? hits.length : shown.length;

  useEffect(() => box.current?.focus(), []);
  useEffect(() => {
    if (searching) useStore.getState().requestWarmAll();
  }, [searching]);

  const runEntry = (entry: PaletteEntry) => {
    close();
    void entry.run();
  };
  const openHit = (hit: TranscriptHit) => {
    close();
    useStore.getState().setActivePane(hit.tabId, hit.paneId);
    setTimeout(() => openPaneSearch(hit.paneId, searchText), PANE_SEARCH_DELAY_MS);
  };
  const onEnter = () => {
    if (!searching) {
      const entry = shown[selected];
      if (entry) runEntry(entry);
      return;
    }
    if (found && hits.length > 0) {
      const hit = hits[selected];
      if (hit) openHit(hit);
      return;
    }
    if (searchText) {
      setFound(searchTranscripts(useStore.getState().tabs, searchText, getPaneTranscript));
      setSelected(0);
    }
  };

  return (
    <ModalFrame onClose={close} className="palette-backdrop">
      <div className="palette">
        <div className="palette-prompt">
          <span>›</span>
          <input
            ref={box}
            className="palette-input"
            value={input}
            placeholder={t(searching ? 'find.placeholder' : 'palette.placeholder')}
            onChange={(e) => {
              const next = e.currentTarget.value;
              if (next.slice(1).trim() !== searchText || next.startsWith('?') !== searching) setFound(null);
              setInput(next);
              setSelected(0);
            }}
            onKeyDown={(e) => {
              if (e.nativeEvent.isComposing) return;
              if (e.key === 'ArrowDown') {
                e.preventDefault();
                setSelected((i) => Math.min(i + 1, Math.max(0, count - 1)));
              } else if (e.key === 'ArrowUp') {
                e.preventDefault();
                setSelected((i) => Math.max(i - 1, 0));
              } else if (e.key === 'Enter') {
                e.preventDefault();
                onEnter();
              }
            }}
          />
        </div>
        <div className="palette-list">
          {!searching &&
            (shown.length === 0 ? (
              <div className="palette-empty">{t('palette.noMatch')}</div>
            ) : (
              shown.map((entry, i) => (
                <button
                  key={entry.id}
                  type="button"
                  className={`palette-item${i === selected ? ' active' : ''}`}
                  onPointerEnter={() => setSelected(i)}
                  onClick={() => runEntry(entry)}
                >
                  <span className="palette-group">{entry.group}</span>
                  <span className="palette-label">{entry.label}</span>
                  {entry.hint ? <span className="palette-hint">{entry.hint}</span> : null}
                </button>
              ))
            ))}
          {searching && found === null && <div className="palette-empty">{t(searchText ? 'find.press' : 'find.type')}</div>}
          {searching && found !== null && hits.length === 0 && <div className="palette-empty">{t('palette.noMatch')}</div>}
          {searching && found !== null && hits.length > 0 && (
            <>
              <div className="find-head">
                {t('find.found', { n: hits.length })}
                {found.looked < found.panes && (
                  <span className="find-partial"> {t('find.partial', { looked: found.looked, panes: found.panes })}</span>
                )}
              </div>
              {hits.map((hit, i) => (
                <button
                  key={`${hit.paneId}-${i}`}
                  type="button"
                  className={`palette-item${i === selected ? ' active' : ''}`}
                  onPointerEnter={() => setSelected(i)}
                  onClick={() => openHit(hit)}
                >
                  <span className="palette-group">
                    <MarkedTitle title={hit.tabName} />
                  </span>
                  <span className="palette-label find-line">{hit.line}</span>
                  <span className="palette-hint">{hit.paneName}</span>
                </button>
              ))}
            </>
          )}
        </div>
      </div>
    </ModalFrame>
  );
}
