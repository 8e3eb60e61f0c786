import { useEffect, useRef, useState } from 'react';
import type { SearchAddon } from '@xterm/addon-search';
import { useTranslate } from '../store';

const DECORATIONS = {
  matchBackground: 'rgba(224,175,104,0.30)',
  activeMatchBackground: 'rgba(224,175,104,0.75)',
  matchOverviewRuler: '#e0af68',
  activeMatchColorOverviewRuler: '#e0af68',
};

export interface SearchBarProps {
  search: SearchAddon;
  initialQuery: string;
  onClose: () => void;
}

export function SearchBar({ search, initialQuery, onClose }: SearchBarProps) {
  const t = useTranslate();
  const [query, setQuery] = useState(initialQuery);
  const [caseSensitive, setCase] = useState(false);
  const [regex, setRegex] = useState(false);
  const [count, setCount] = useState<{ index: number; total: number } | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const sub = search.onDidChangeResults((r) => setCount({ index: r.resultIndex + 1, total: r.resultCount }));
    return () => sub.dispose();
  }, [search]);
  useEffect(() => inputRef.current?.focus(), []);
  useEffect(() => setQuery(initialQuery), [initialQuery]);

  const options = { caseSensitive, regex, decorations: DECORATIONS };
  const find = (forward: boolean, incremental = false) => {
    if (query === '') {
      search.clearDecorations();
      setCount(null);
      return;
    }
    try {
      if (forward) search.findNext(query, { ...options, incremental });
      else search.findPrevious(query, options);
    } catch {
      // an unfinished regular expression finds nothing yet
    }
  };
  useEffect(() => find(true, true), [query, caseSensitive, regex]); // eslint-disable-line react-hooks/exhaustive-deps

  const close = () => {
    search.clearDecorations();
    onClose();
  };
  return (
    <div
      className="term-search"
      // On the bar, not the field: Escape closes it from its buttons too.
      onKeyDown={(e) => {
        if (e.key !== 'Escape' || e.nativeEvent.isComposing) return;
        e.preventDefault();
        close();
      }}
    >
      <input
        ref={inputRef}
        value={query}
        placeholder={t('term.find')}
        onChange={(e) => setQuery(e.target.value)}
        onKeyDown={(e) => {
          if (e.nativeEvent.isComposing) return;
          if (e.key === 'Enter') {
            e.preventDefault();
            find(!e.shiftKey);
          }
        }}
      />
      <span className="ts-count">{query === '' || !count ? '' : `${count.total === 0 ? 0 : count.index}/${count.total}`}</span>
      <button className={caseSensitive ? 'on' : ''} title={t('term.searchCase')} onClick={() => setCase(!caseSensitive)}>
        Aa
      </button>
      <button className={regex ? 'on' : ''} title={t('term.searchRegex')} onClick={() => setRegex(!regex)}>
        .*
      </button>
      <button onClick={() => find(false)}>↑</button>
      <button onClick={() => find(true)}>↓</button>
      <button onClick={close}>×</button>
    </div>
  );
}
