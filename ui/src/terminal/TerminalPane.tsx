import { memo, useRef, useState, useSyncExternalStore } from 'react';
import type { PaneViewProps } from '../layout';
import { useStore, useTranslate } from '../store';
import { Icon, useMenuPlacement, type Point } from '../shared';
import { useMenuDismiss, useMenuKeys, walkMenu } from '../overlays';
import { paneActions } from './paneActions';
import type { PaneLive } from './paneLive';
import type { PaneWiring } from './paneWiring';
import { SearchBar } from './SearchBar';
import { useTerminalServices } from './services';
import { useCopyMode, useSessionFollow, useShownState, useViewOptions } from './usePaneEffects';
import { useNotice } from './useNotice';
import { useTerminalView } from './useTerminalView';

function TerminalPaneView({ tabId, pane, tabActive, focused, multi }: PaneViewProps) {
  const t = useTranslate();
  const hostRef = useRef<HTMLDivElement>(null);
  const liveRef = useRef<PaneLive | null>(null);
  const paneRef = useRef(pane);
  paneRef.current = pane;
  const settings = useStore((s) => s.settings);
  const themeId = useStore((s) => s.themeId);
  const zoomed = useStore((s) => s.zoomedPaneId === pane.id);
  const inCopyMode = useStore((s) => s.copyModePane === pane.id);
  const logging = useStore((s) => (pane.sessionId ? s.loggingSessions.includes(pane.sessionId) : false));
  const services = useTerminalServices();
  const blink = services.blink;
  const blinkResting = useSyncExternalStore(blink.subscribe.bind(blink), () => blink.resting());
  const [search, setSearch] = useState<{ query: string } | null>(null);
  const [menu, setMenu] = useState<{ at: Point; selection: string } | null>(null);
  const [notice, showNotice] = useNotice();
  const [scrollHint, setScrollHint] = useState(false);
  const [linkTip, setLinkTip] = useState<string | null>(null);
  const { menuRef, menuPos } = useMenuPlacement(menu?.at ?? null);

  const store = () => useStore.getState();
  const actions = paneActions({ tabId, paneId: pane.id, paneRef, liveRef, services, showNotice });
  const { setPane, copy, paste, toggleLog, split } = actions;
  const wiring: PaneWiring = {
    tabId,
    pane: () => paneRef.current,
    services,
    actions,
    showLinkTip: setLinkTip,
    openSearch: (query) => setSearch({ query }),
    openMenu: (at, selection) => setMenu({ at, selection }),
    showScrollHint: setScrollHint,
  };
  const view = useTerminalView(hostRef, liveRef, wiring);
  useShownState(liveRef, view, tabActive, focused);
  useSessionFollow(liveRef, pane.sessionId, services.bus);
  useViewOptions(liveRef, view, { settings, blinkResting, themeId, readOnly: Boolean(pane.readOnly) });
  useCopyMode(liveRef, inCopyMode);
  useMenuDismiss(menu !== null, () => setMenu(null), menuRef);
  useMenuKeys(menu !== null, menuRef);

  const menuItem = (label: string, run: () => void) => (
    <button
      type="button"
      className="item"
      role="menuitem"
      onClick={() => {
        setMenu(null);
        run();
      }}
    >
      {label}
    </button>
  );
  const term = () => liveRef.current?.term;

  const classes = ['terminal-wrap', multi && focused ? 'focused' : '', pane.readOnly ? 'read-only' : ''].filter(Boolean).join(' ');
  return (
    <div
      className={classes}
      data-session-id={pane.status === 'connected' ? pane.sessionId : undefined}
      onMouseDown={() => store().setActivePane(tabId, pane.id)}
    >
      <div className="pane-toolbar">
        <button
          className={pane.readOnly ? 'pane-lock on' : 'pane-lock'}
          title={t(pane.readOnly ? 'pane.unlock' : 'pane.lock')}
          onClick={() => setPane({ readOnly: !pane.readOnly })}
        >
          <Icon name={pane.readOnly ? 'lock' : 'unlock'} size={13} />
        </button>
        <button title={t('pane.splitRight')} onClick={() => split('row')}>
          <Icon name="splitRight" size={13} />
        </button>
        <button title={t('pane.splitDown')} onClick={() => split('col')}>
          <Icon name="splitDown" size={13} />
        </button>
        {multi && (
          <>
            <button className={zoomed ? 'on' : ''} title={t(zoomed ? 'pane.unzoom' : 'pane.zoom')} onClick={() => store().toggleZoom(pane.id)}>
              <Icon name={zoomed ? 'restore' : 'maximize'} size={13} />
            </button>
            <button className="pane-close" title={t('pane.close')} onClick={() => store().closePane(tabId, pane.id)}>
              <Icon name="close" size={13} />
            </button>
          </>
        )}
      </div>
      {pane.readOnly && (
        <span className="read-only-tag">
          <Icon name="lock" size={12} />
        </span>
      )}
      <div className="terminal-host" ref={hostRef}>
        <div className="link-tip" hidden={linkTip === null}>
          {linkTip !== null && `${linkTip}  ·  ${t(settings?.linkClick === 'ctrl' ? 'term.linkHintCtrl' : 'term.linkHintClick')}`}
        </div>
      </div>
      {search && liveRef.current && (
        <SearchBar
          search={liveRef.current.search}
          initialQuery={search.query}
          onClose={() => {
            setSearch(null);
            term()?.focus();
          }}
        />
      )}
      {inCopyMode && (
        <div className="term-copymode">
          <b>{t('copy.title')}</b> {t('copy.hint')}
        </div>
      )}
      {notice !== null && <div className="paste-toast">{notice}</div>}
      {scrollHint && <div className="scroll-hint">{t('term.appScroll')}</div>}
      {services.paneOverlay?.({ tabId, pane, tabActive })}
      {pane.status === 'connecting' && (
        <div className="connecting-overlay">
          <span className="spin" /> {t('status.connecting')}
        </div>
      )}
      {menu && (
        <div
          ref={menuRef}
          className="tab-menu"
          role="menu"
          style={{ left: (menuPos ?? menu.at).x, top: (menuPos ?? menu.at).y }}
          onMouseDown={(e) => e.stopPropagation()}
          onKeyDown={walkMenu}
        >
          {menu.selection !== '' && menuItem(t('menu.copy'), () => copy(menu.selection))}
          {menuItem(t('menu.paste'), () => {
            paste();
            term()?.focus();
          })}
          {menuItem(t('menu.selectAll'), () => term()?.selectAll())}
          {menuItem(t('menu.clear'), () => liveRef.current?.pack.change(() => term()?.clear()))}
          {menuItem(t('menu.clearScrollback'), () =>
            liveRef.current?.pack.change(() => {
              liveRef.current?.marks.dispose();
              term()?.reset();
            }),
          )}
          {menuItem(t(logging ? 'menu.logStop' : 'menu.logStart'), () => void toggleLog())}
          <div className="menu-sep" />
          {menuItem(t('tab.splitRight'), () => split('row'))}
          {menuItem(t('tab.splitDown'), () => split('col'))}
          <div className="menu-sep" />
          {menuItem(t('pane.close'), () => store().closePane(tabId, pane.id))}
        </div>
      )}
    </div>
  );
}

export const TerminalPane = memo(TerminalPaneView);
