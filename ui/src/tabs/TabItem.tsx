import { useEffect, useRef, useState, type HTMLAttributes } from 'react';
import type { Tab } from '../model';
import { Icon, MarkedTitle } from '../shared';
import { focusActiveTerminal } from '../overlays';
import { useStore, useTranslate } from '../store';
import { closeTabChecked, pinKeyOf } from './busy';
import { activePaneOf, dotClass, leadTabOf, needsAttention, partners, isLinked } from './tabState';

export interface TabItemProps {
  tab: Tab;
  active: boolean;
  dragging: boolean;
  related: boolean;
  renaming: boolean;
  /** Pointer handlers of the drag reorder; absent when the tab cannot be dragged. */
  dragProps: HTMLAttributes<HTMLDivElement> & { 'data-reorder-id'?: string };
  onStartRename(): void;
  onEndRename(): void;
  onMenu(x: number, y: number): void;
  onHover(tab: Tab | null, x: number, bottom: number): void;
}

function RenameField({ title, onDone }: { title: string; onDone(value: string | null): void }) {
  const [text, setText] = useState(title);
  const ref = useRef<HTMLInputElement>(null);
  const ended = useRef(false);
  // Ended by a key, the keyboard goes back to the terminal; ended by a click elsewhere, it stays
  // where that click put it.
  const endByKey = (value: string | null) => {
    ended.current = true;
    onDone(value);
    focusActiveTerminal();
  };
  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  return (
    <input
      ref={ref}
      className="ttab-rename"
      value={text}
      onChange={(e) => setText(e.target.value)}
      onPointerDown={(e) => e.stopPropagation()}
      onContextMenu={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        if (e.nativeEvent.isComposing || e.keyCode === 229) return;
        if (e.key === 'Enter') {
          e.preventDefault();
          endByKey(text);
        } else if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          endByKey(null);
        }
      }}
      onBlur={() => {
        if (!ended.current) onDone(text);
      }}
    />
  );
}

export function TabItem(props: TabItemProps) {
  const { tab, active, dragging, related, renaming } = props;
  const t = useTranslate();
  const tabs = useStore((s) => s.tabs);
  const servers = useStore((s) => s.servers);
  const pinned = useStore((s) => {
    const key = pinKeyOf(tab);
    return key !== null && (s.settings?.pinnedServers ?? []).includes(key);
  });
  const pane = activePaneOf(tab);
  const entry = servers.find((s) => s.id === pane.serverId);
  const color = entry?.color;
  const linked = isLinked(tab, tabs);
  const classes = ['ttab'];
  if (active) classes.push('active');
  if (dragging) classes.push('dragging');
  if (color) classes.push('accented');
  if (needsAttention(tab)) classes.push('attention');
  if (tab.coord) classes.push('coord');
  if (linked) classes.push('linked');
  if (related) classes.push('related-soft');

  const lead = leadTabOf(tab, tabs);
  const coordTitle = tab.coord ? (lead ? t('tab.coordHelper', { lead: lead.title }) : t('tab.coordOrphan')) : '';
  const names = partners(tab, tabs).map((p) => p.title);

  const finishRename = (value: string | null) => {
    props.onEndRename();
    const v = value?.trim();
    if (v) useStore.getState().renameTab(tab.id, v);
  };

  return (
    <div
      className={classes.join(' ')}
      role="tab"
      aria-selected={active}
      data-tab-id={tab.id}
      style={color ? ({ '--srv-accent': color } as React.CSSProperties) : undefined}
      {...props.dragProps}
      onPointerDown={(e) => {
        props.onHover(null, 0, 0);
        if (e.button === 0) {
          // A tab that becomes active hands the keyboard to its view as it shows; the one already
          // active does it here.
          if (active) focusActiveTerminal();
          else useStore.getState().setActive(tab.id);
        }
        props.dragProps.onPointerDown?.(e);
      }}
      onAuxClick={(e) => {
        if (e.button === 1) {
          e.preventDefault();
          void closeTabChecked(tab.id);
        }
      }}
      onMouseDown={(e) => {
        // A tab takes no focus of its own: the press would move the keyboard off the terminal the
        // tab has just focused (and a middle press would start the browser's auto-scroll).
        if (!(e.target instanceof Element && e.target.closest('.ttab-rename'))) e.preventDefault();
      }}
      onContextMenu={(e) => {
        e.preventDefault();
        e.stopPropagation();
        props.onHover(null, 0, 0);
        useStore.getState().setActive(tab.id);
        props.onMenu(e.clientX, e.clientY);
      }}
      onDoubleClick={(e) => {
        // The drag reorder captures the pointer, so the tab itself receives the double click.
        const r = e.currentTarget.querySelector('.ttab-title')?.getBoundingClientRect();
        if (r && e.clientX >= r.left && e.clientX <= r.right && e.clientY >= r.top && e.clientY <= r.bottom) {
          props.onStartRename();
        }
      }}
      onMouseEnter={(e) => props.onHover(tab, e.clientX, e.currentTarget.getBoundingClientRect().bottom)}
      onMouseLeave={() => props.onHover(null, 0, 0)}
    >
      <span className={`dot ${dotClass(tab)}`} />
      {pinned && (
        <span className="ttab-pin" title={t('tab.pinned')}>
          <Icon name="pin" size={12} />
        </span>
      )}
      <span className="ttab-kind">
        <Icon name={pane.kind === 'ssh' ? 'server' : 'localShell'} size={13} />
      </span>
      {renaming ? (
        <RenameField title={tab.title} onDone={finishRename} />
      ) : (
        <span className="ttab-title">
          <MarkedTitle title={tab.title} />
        </span>
      )}
      {tab.coord ? (
        <span className="ttab-mark" title={coordTitle}>
          ⌥
        </span>
      ) : (
        linked && (
          <span
            className="ttab-mark"
            title={names.length > 0 ? t('tab.linkedTo', { name: names.join(', ') }) : t('tab.linked')}
          >
            <Icon name="link" size={12} />
          </span>
        )
      )}
      <button
        type="button"
        className="close icon-btn"
        title={t('tab.close')}
        aria-label={t('tab.close')}
        onPointerDown={(e) => e.stopPropagation()}
        onClick={(e) => {
          e.stopPropagation();
          void closeTabChecked(tab.id);
        }}
      >
        ×
      </button>
    </div>
  );
}
