import { useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { startDragging, WindowControls } from '../window';
import type { Tab } from '../model';
import { Icon, MarkedTitle, useReorder, type Point } from '../shared';
import { useDismiss } from '../overlays';
import { readStored, writeStored } from '../storage';
import { useStore, useTranslate } from '../store';
import { closeTabChecked } from './busy';
import { CommandsMenu } from './CommandsMenu';
import { groupingMode, groupTabs } from './grouping';
import { TabItem } from './TabItem';
import { TabMenu } from './TabMenu';
import './tabs.css';
import { activePaneOf, aggregateState, anyConnected, dotClass, leadTabOf, listOrder, partners, waitingCount } from './tabState';

const TOOLTIP_DELAY_MS = 140;
const TOOLTIP_EDGE_PX = 150;
const SCROLL_SLACK_PX = 2;
const HELPER_ROW_KEY = 'quorvane.helperRowCollapsed';
const GROUPS_COLLAPSED_KEY = 'quorvane.tabGroupsCollapsed';

function readCollapsedGroups(): string[] {
  try {
    const v: unknown = JSON.parse(readStored(GROUPS_COLLAPSED_KEY) ?? '[]');
    return Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];
  } catch {
    return [];
  }
}

interface Tooltip {
  tab: Tab;
  x: number;
  y: number;
}

/** A press on an empty part of the bar moves the window, as a title bar does. */
function dragRegion(enabled: boolean) {
  return (e: ReactPointerEvent<HTMLElement>) => {
    if (!enabled || e.button !== 0 || e.target !== e.currentTarget) return;
    e.preventDefault();
    void startDragging();
  };
}

function useScrollFlags(ref: React.RefObject<HTMLDivElement | null>, deps: unknown[]) {
  const [flags, setFlags] = useState({ left: false, right: false });
  const update = useCallback(() => {
    const el = ref.current;
    if (!el) return;
    const left = el.scrollLeft > SCROLL_SLACK_PX;
    const right = el.scrollWidth - el.clientWidth - el.scrollLeft > SCROLL_SLACK_PX;
    setFlags((f) => (f.left === left && f.right === right ? f : { left, right }));
  }, [ref]);
  useEffect(() => {
    window.addEventListener('resize', update);
    return () => window.removeEventListener('resize', update);
  }, [update]);
  // Re-measured whenever the caller's inputs change.
  useLayoutEffect(update, deps); // eslint-disable-line react-hooks/exhaustive-deps
  return { flags, update };
}

export function TabBar() {
  const t = useTranslate();
  const tabs = useStore((s) => s.tabs);
  const activeTabId = useStore((s) => s.activeTabId);
  const settings = useStore((s) => s.settings);
  const sessionsOpen = useStore((s) => s.sessionsOpen);
  const customTitlebar = settings?.customTitlebar !== false;

  const [renaming, setRenaming] = useState<string | null>(null);
  const [menu, setMenu] = useState<{ tabId: string; at: Point } | null>(null);
  const [listOpen, setListOpen] = useState(false);
  const [tooltip, setTooltip] = useState<Tooltip | null>(null);
  const [helpersCollapsed, setHelpersCollapsed] = useState(() => readStored(HELPER_ROW_KEY) === '1');
  const [collapsedGroups, setCollapsedGroups] = useState(readCollapsedGroups);
  const servers = useStore((s) => s.servers);
  const grouping = groupingMode(settings?.tabGrouping);
  const hoverTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const scrollRef = useRef<HTMLDivElement>(null);
  // The list with its button: the focus stays on the button that opened it, and Escape there
  // must close it. Like a menu it is modal, so Escape never passes to a terminal behind it.
  const listWrapRef = useRef<HTMLDivElement>(null);

  useDismiss(listOpen && menu === null, () => setListOpen(false), listWrapRef);

  // The list closes on any press outside it (its own button toggles it).
  useEffect(() => {
    if (!listOpen) return;
    const press = (e: MouseEvent) => {
      if (listWrapRef.current?.contains(e.target as Node)) return;
      setListOpen(false);
    };
    window.addEventListener('mousedown', press);
    return () => window.removeEventListener('mousedown', press);
  }, [listOpen]);

  useEffect(() => () => clearTimeout(hoverTimer.current), []);

  const reorder = useReorder({
    axis: 'x',
    onMove: (id, target, after) => useStore.getState().moveTab(id, target, after),
    onCommit: () => undefined,
    enabled: (id) => {
      const tab = useStore.getState().tabs.find((x) => x.id === id);
      return tab !== undefined && !tab.coord && renaming !== id && grouping === null;
    },
  });

  const active = tabs.find((x) => x.id === activeTabId);
  const mainRow = tabs.filter((x) => !leadTabOf(x, tabs));
  const currentLead = active ? (leadTabOf(active, tabs) ?? active) : undefined;
  const helpers = tabs
    .filter((x) => {
      const lead = leadTabOf(x, tabs);
      return lead && (settings?.helperRowAllTabs === true || lead.id === currentLead?.id);
    })
    .map((x) => ({ tab: x, at: mainRow.indexOf(leadTabOf(x, tabs)!) }))
    .sort((a, b) => a.at - b.at)
    .map((x) => x.tab);
  const related = new Set<string>();
  if (active) {
    const lead = leadTabOf(active, tabs);
    if (lead) related.add(lead.id);
    partners(active, tabs).forEach((p) => related.add(p.id));
  }

  const { flags, update } = useScrollFlags(scrollRef, [tabs, activeTabId]);

  useEffect(() => {
    const el = scrollRef.current?.querySelector<HTMLElement>(`[data-tab-id="${CSS.escape(activeTabId ?? '')}"]`);
    el?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
  }, [activeTabId, tabs]);

  const hover = (tab: Tab | null, x: number, bottom: number) => {
    clearTimeout(hoverTimer.current);
    if (!tab) {
      setTooltip(null);
      return;
    }
    hoverTimer.current = setTimeout(() => {
      const clamped = Math.min(Math.max(x, TOOLTIP_EDGE_PX), window.innerWidth - TOOLTIP_EDGE_PX);
      setTooltip({ tab, x: clamped, y: bottom + 6 });
    }, TOOLTIP_DELAY_MS);
  };

  const scrollBy = (dir: -1 | 1) => {
    const el = scrollRef.current;
    if (el) el.scrollBy({ left: dir * el.clientWidth * 0.6, behavior: 'smooth' });
  };

  const renderTab = (tab: Tab) => (
    <TabItem
      key={tab.id}
      tab={tab}
      active={tab.id === activeTabId}
      dragging={reorder.dragId === tab.id}
      related={related.has(tab.id)}
      renaming={renaming === tab.id}
      dragProps={reorder.startProps(tab.id)}
      onStartRename={() => setRenaming(tab.id)}
      onEndRename={() => setRenaming(null)}
      onMenu={(x, y) => setMenu({ tabId: tab.id, at: { x, y } })}
      onHover={hover}
    />
  );

  const menuTab = menu ? tabs.find((x) => x.id === menu.tabId) : undefined;
  const waiting = waitingCount(tabs);

  return (
    <div className="toptabs-wrap">
      <div className="toptabs" role="tablist">
        {tabs.length > 0 && (
          <div className="ttab-scroll-wrap">
            {flags.left && (
              <button type="button" className="ttab-arrow left" title={t('tab.scrollLeft')} onClick={() => scrollBy(-1)}>
                ‹
              </button>
            )}
            <div
              ref={scrollRef}
              className={`ttab-scroll${grouping ? ' grouped' : ''}${flags.left ? ' fade-l' : ''}${flags.right ? ' fade-r' : ''}`}
              onScroll={update}
              onWheel={(e) => {
                if (e.deltaY !== 0 && scrollRef.current) scrollRef.current.scrollLeft += e.deltaY;
              }}
              onPointerDown={dragRegion(customTitlebar)}
            >
              {grouping === null
                ? mainRow.map(renderTab)
                : groupTabs(mainRow, grouping, servers, { other: t('tab.groupOther'), local: t('tab.groupLocal') }).map(
                    (g) => {
                      const collapsed = collapsedGroups.includes(g.key);
                      return [
                        <button
                          key={`group:${g.key}`}
                          type="button"
                          className={`ttab-ghead${collapsed ? ' collapsed' : ''}`}
                          style={g.color ? ({ '--grp-color': g.color } as React.CSSProperties) : undefined}
                          onClick={() => {
                            const next = collapsed
                              ? collapsedGroups.filter((k) => k !== g.key)
                              : [...collapsedGroups, g.key];
                            writeStored(GROUPS_COLLAPSED_KEY, JSON.stringify(next));
                            setCollapsedGroups(next);
                          }}
                        >
                          <span className="tt-group-dot" />
                          <span className="ttab-title">{g.label}</span>
                          <span className="muted">{g.tabs.length}</span>
                          <span className="ttab-chevron">▸</span>
                        </button>,
                        ...(collapsed ? [] : g.tabs.map(renderTab)),
                      ];
                    },
                  )}
            </div>
            {flags.right && (
              <button type="button" className="ttab-arrow right" title={t('tab.scrollRight')} onClick={() => scrollBy(1)}>
                ›
              </button>
            )}
          </div>
        )}
        <div
          className={`tt-drag${tabs.length === 0 ? ' full' : ''}`}
          data-testid="tab-drag-region"
          onPointerDown={dragRegion(customTitlebar)}
        />
        {tabs.length > 0 && (
          <div ref={listWrapRef} className="tt-list-wrap">
            <button
              type="button"
              className="icon-btn tt-list-btn"
              title={t('tab.listTooltip', { n: tabs.length })}
              onClick={() => setListOpen((o) => !o)}
            >
              ≡{waiting > 0 && <span className="tt-badge">{waiting}</span>}
            </button>
            {listOpen && (
              <div className="ttab-list" role="menu">
                <div className="ttab-list-head">
                  {t('tab.listTitle')}
                  {waiting > 0 && <span className="tt-badge">{waiting}</span>}
                  <span className="muted">{tabs.length}</span>
                </div>
                {listOrder(tabs).map((x) => (
                  <div
                    key={x.id}
                    className={`ttab-list-row${x.id === activeTabId ? ' active' : ''}`}
                    role="menuitem"
                    onClick={() => {
                      useStore.getState().setActive(x.id);
                      setListOpen(false);
                    }}
                  >
                    <span className={`dot ${anyConnected(x) ? `agent-${aggregateState(x)}` : 'closed'}`} />
                    <span className="ttab-title">
                      <MarkedTitle title={x.title} />
                    </span>
                    <button
                      type="button"
                      className="close icon-btn"
                      title={t('tab.close')}
                      onClick={(e) => {
                        e.stopPropagation();
                        void closeTabChecked(x.id);
                      }}
                    >
                      ×
                    </button>
                  </div>
                ))}
              </div>
            )}
          </div>
        )}
        {tabs.length > 0 && <CommandsMenu />}
        <button
          type="button"
          className={`icon-btn tt-panel-toggle${sessionsOpen ? ' on' : ''}`}
          title={t('sessions.title')}
          onClick={() => useStore.getState().toggleSessions()}
        >
          <Icon name={sessionsOpen ? 'panelRightOpen' : 'panelRight'} size={15} />
        </button>
        {customTitlebar && <WindowControls />}
      </div>
      {helpers.length > 0 && (
        <div className="toptabs ttab-row2">
          <button
            type="button"
            className="icon-btn ttab-row2-toggle"
            title={
              helpersCollapsed
                ? t('tab.helperRowShow', { n: helpers.length })
                : t('tab.helperRowHide', { n: helpers.length })
            }
            onClick={() => {
              writeStored(HELPER_ROW_KEY, helpersCollapsed ? '0' : '1');
              setHelpersCollapsed(!helpersCollapsed);
            }}
          >
            {helpersCollapsed ? '▸' : '▾'} {helpers.length}
          </button>
          {!helpersCollapsed && helpers.map(renderTab)}
        </div>
      )}
      {menuTab && menu && (
        <TabMenu
          tab={menuTab}
          at={menu.at}
          onClose={() => setMenu(null)}
          onRename={() => setRenaming(menuTab.id)}
        />
      )}
      {tooltip && tabs.includes(tooltip.tab) && <TabTooltip tooltip={tooltip} tabs={tabs} />}
    </div>
  );
}

function TabTooltip({ tooltip, tabs }: { tooltip: Tooltip; tabs: Tab[] }) {
  const t = useTranslate();
  const { tab } = tooltip;
  const pane = activePaneOf(tab);
  const lead = leadTabOf(tab, tabs);
  const second = tab.coord ? (lead ? t('tab.coordHelper', { lead: lead.title }) : t('tab.coordOrphan')) : (pane.cwd ?? '');
  const state = aggregateState(tab);
  return (
    <div className="tab-tooltip" style={{ position: 'fixed', left: tooltip.x, top: tooltip.y, transform: 'translateX(-50%)' }}>
      <div className="tab-tooltip-title">
        <MarkedTitle title={tab.title} />
      </div>
      {second && <div className="tab-tooltip-sub">{second}</div>}
      {anyConnected(tab) && state !== 'idle' && (
        <div className={`tab-tooltip-state ${dotClass(tab)}`}>{t(`agent.${state}` as 'agent.idle')}</div>
      )}
    </div>
  );
}
