import { useState } from 'react';
import { sendPrompt } from '../bridge';
import { firstPane } from '../layout';
import type { Tab } from '../model';
import { useMenuPlacement, type Point } from '../shared';
import { useMenuDismiss, useMenuKeys, walkMenu } from '../overlays';
import { useStore, useTranslate } from '../store';
import { closeTabChecked, pinKeyOf } from './busy';
import { isLinked, leadTabOf, partners } from './tabState';

const LINK_TOAST_MS = 3600;

export interface TabMenuProps {
  tab: Tab;
  at: Point;
  onClose(): void;
  onRename(): void;
}

/** The context menu of one tab, with its link picker. */
export function TabMenu({ tab, at, onClose, onRename }: TabMenuProps) {
  const t = useTranslate();
  const tabs = useStore((s) => s.tabs);
  const settings = useStore((s) => s.settings);
  const [picking, setPicking] = useState(false);
  const { menuRef, menuPos } = useMenuPlacement(at);
  useMenuDismiss(true, onClose, menuRef);
  useMenuKeys(true, menuRef, picking ? 'link' : 'main');

  const s = () => useStore.getState();
  const index = tabs.findIndex((x) => x.id === tab.id);
  const pinKey = pinKeyOf(tab);
  const pinned = pinKey !== null && (settings?.pinnedServers ?? []).includes(pinKey);
  const first = firstPane(tab.layout);
  const tabPartners = partners(tab, tabs);

  const item = (label: string, run: () => void, options: { disabled?: boolean; title?: string } = {}) => (
    <button
      type="button"
      className={`item${options.disabled ? ' disabled' : ''}`}
      role="menuitem"
      disabled={options.disabled}
      title={options.title}
      onClick={(e) => {
        e.stopPropagation();
        onClose();
        run();
      }}
    >
      {label}
    </button>
  );
  // Items that change the menu rather than run something.
  const step = (label: string, go: () => void) => (
    <button
      type="button"
      className="item"
      role="menuitem"
      onClick={(e) => {
        e.stopPropagation();
        go();
      }}
    >
      {label}
    </button>
  );

  const link = (sub: Tab) => {
    const info = s().linkTabs(tab.id, sub.id);
    if (!info) return;
    s().showToast(t('coord.linked', { lead: tab.title, sub: info.subTitle }), LINK_TOAST_MS, 'success');
    if (info.leadSessionId && info.leadSawAgent && (info.leadState === 'idle' || info.leadState === 'done' || !info.leadState)) {
      sendPrompt(info.leadSessionId, t('coord.linkNotify', { name: info.subTitle })).catch(() => undefined);
    }
  };

  const pickable = tabs.filter(
    (x) => x.id !== tab.id && !leadTabOf(x, tabs) && !x.link && !tabPartners.some((p) => p.id === x.id),
  );

  return (
    <div
      ref={menuRef}
      className="tab-menu"
      role="menu"
      style={{ left: menuPos?.x ?? at.x, top: menuPos?.y ?? at.y }}
      onContextMenu={(e) => e.preventDefault()}
      onKeyDown={walkMenu}
    >
      {picking ? (
        <>
          <div className="item heading">{t('tab.linkPick', { lead: tab.title })}</div>
          {pickable.length === 0 ? (
            <div className="item disabled">{t('tab.linkNone')}</div>
          ) : (
            pickable.map((x) => <div key={x.id}>{item(x.title, () => link(x))}</div>)
          )}
          <div className="sep" />
          {step(t('tab.linkBack'), () => setPicking(false))}
        </>
      ) : (
        <>
          {item(t('tab.rename'), onRename)}
          {item(t('tab.duplicate'), () => void s().duplicateTab(tab.id))}
          {item(pinned ? t('tab.unpin') : t('tab.pin'), () => pinKey && void s().togglePin(pinKey), {
            disabled: pinKey === null,
            title: pinKey === null ? (tab.coord ? t('tab.pinHelper') : t('tab.pinUnsaved')) : undefined,
          })}
          <div className="sep" />
          {item(t('tab.splitRight'), () => {
            s().setActive(tab.id);
            s().splitActive('row');
          })}
          {item(t('tab.splitDown'), () => {
            s().setActive(tab.id);
            s().splitActive('col');
          })}
          <div className="sep" />
          {item(t('tab.worktreeCleanup'), () => s().openWorktreeCleanup({ tabId: tab.id, paneId: first.id }))}
          <div className="sep" />
          {item(first.coordActive ? t('tab.coordAllowOff') : t('tab.coordAllowOn'), () =>
            s().setPane(tab.id, first.id, { coordAllow: !first.coordActive }),
          )}
          {settings?.coordEnabled === true && tabs.length >= 2 && !tab.coord && step(t('tab.link'), () => setPicking(true))}
          {isLinked(tab, tabs) && item(t('tab.unlink'), () => s().unlinkTab(tab.id))}
          <div className="sep" />
          {item(t('tab.close'), () => void closeTabChecked(tab.id))}
          {item(t('tab.closeOthers'), () => s().closeOthers(tab.id), { disabled: tabs.length < 2 })}
          {item(t('tab.closeRight'), () => s().closeTabsToRight(tab.id), { disabled: index === tabs.length - 1 })}
          {item(t('tab.closeAll'), () => s().closeAllTabs())}
        </>
      )}
    </div>
  );
}
