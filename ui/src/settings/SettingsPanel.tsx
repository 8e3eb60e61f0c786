import { useEffect, useRef, useState, type ReactNode } from 'react';
import type { Settings } from '../model';
import { resizeHandle } from '../shared';
import { useDismiss } from '../overlays';
import { SnippetsSection } from '../snippets';
import { useStore, useTranslate } from '../store';
import type { SectionProps } from './controls';
import { shownSettings } from './defaults';
import { SectionIcon } from './SectionIcon';
import { isSection, matchingSections, sectionTitleKey, SETTINGS_SECTIONS, type SectionId } from './sectionList';
import { About } from './sections/About';
import { Agents } from './sections/Agents';
import { Appearance } from './sections/Appearance';
import { Connection } from './sections/Connection';
import { Coordination } from './sections/Coordination';
import { Guide } from './sections/Guide';
import { Labs } from './sections/Labs';
import { Shortcuts } from './sections/Shortcuts';
import { Startup } from './sections/Startup';
import { Terminal } from './sections/Terminal';
import './settings.css';

const SECTION_VIEWS: Partial<Record<SectionId, (p: SectionProps) => ReactNode>> = {
  appearance: Appearance,
  terminal: Terminal,
  agents: Agents,
  coordination: Coordination,
  connection: Connection,
  startup: Startup,
  shortcuts: Shortcuts,
  guide: Guide,
  labs: Labs,
  about: About,
};

/** The full-window view of every setting; mounted only while the store's `settingsOpen` is true. */
export function SettingsPanel() {
  const t = useTranslate();
  const settings = useStore((x) => x.settings);
  const themeId = useStore((x) => x.themeId);
  const sidebarWidth = useStore((x) => x.sidebarWidth);
  const wanted = useStore((x) => x.settingsSection);
  const [section, setSection] = useState<SectionId>('appearance');
  const [search, setSearch] = useState('');
  const root = useRef<HTMLDivElement>(null);
  const close = () => useStore.getState().toggleSettings(false);
  useDismiss(true, close, root, { nonModal: true });

  useEffect(() => {
    if (wanted === null) return;
    setSection(isSection(wanted) ? wanted : SETTINGS_SECTIONS[0]);
    useStore.setState({ settingsSection: null });
  }, [wanted]);

  const titleOf = (id: SectionId) => t(sectionTitleKey(id));
  const shown = matchingSections(search, titleOf);
  const onSearch = (text: string) => {
    setSearch(text);
    if (!text.trim()) return;
    const first = matchingSections(text, titleOf)[0];
    if (first) setSection(first);
  };

  const s = shownSettings(settings, themeId);
  const set = (patch: Partial<Settings>) => void useStore.getState().updateSettings(patch);
  const View = SECTION_VIEWS[section];

  return (
    <div className="settings-view" role="dialog" ref={root} data-testid="settings-view">
      {/* The handle straddles the column's edge outside the scrolling list, so the list never scrolls sideways. */}
      <div className="settings-side-col" style={{ width: sidebarWidth }}>
        <nav className="settings-side">
          <button type="button" className="settings-back" onClick={close}>
            ← {t('settings.back')}
          </button>
          <h2>{t('settings.title')}</h2>
          <div className="settings-search">
            {/* The keyboard comes into the panel as it opens: left behind, it would type into the shell under it. */}
            <input
              type="text"
              autoFocus
              value={search}
              placeholder={t('settings.searchPh')}
              onChange={(e) => onSearch(e.currentTarget.value)}
            />
            {search !== '' && (
              <button type="button" className="icon" onClick={() => setSearch('')}>
                ×
              </button>
            )}
          </div>
          {shown.map((id) => (
            <button
              key={id}
              type="button"
              data-section={id}
              className={`settings-navitem${id === section ? ' active' : ''}`}
              onClick={() => setSection(id)}
            >
              <SectionIcon id={id} />
              <span>{titleOf(id)}</span>
            </button>
          ))}
        </nav>
        <div className="settings-side-resize" onPointerDown={resizeHandle((x) => useStore.getState().setSidebarWidth(x))} />
      </div>
      <section className="settings-content">
        <header className="settings-head">
          <h2>{titleOf(section)}</h2>
          <button type="button" className="icon" title={t('common.close')} onClick={close}>
            ×
          </button>
        </header>
        <div className="settings-body" data-section={section}>
          {View ? <View s={s} set={set} /> : section === 'snippets' ? <SnippetsSection /> : null}
        </div>
      </section>
    </div>
  );
}
