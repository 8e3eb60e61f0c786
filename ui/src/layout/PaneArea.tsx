import { useMemo, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import type { LayoutNode, Pane } from '../model';
import { dragRatio, layoutRects, type Divider } from './rects';
import { findPane, setRatio } from './tree';

export interface PaneViewProps {
  tabId: string;
  pane: Pane;
  tabActive: boolean;
  focused: boolean;
  multi: boolean;
}

export interface PaneAreaProps {
  tabId: string;
  node: LayoutNode;
  activePaneId: string;
  tabActive: boolean;
  multi: boolean;
  zoomedPaneId: string | null;
  onSplitRatio: (tabId: string, splitId: string, ratio: number) => void;
  renderPane: (props: PaneViewProps) => ReactNode;
}

interface Preview {
  splitId: string;
  ratio: number;
}

const pct = (n: number): string => `${n}%`;

export function PaneArea(props: PaneAreaProps) {
  const { tabId, node, activePaneId, tabActive, multi, zoomedPaneId, onSplitRatio, renderPane } = props;
  const areaRef = useRef<HTMLDivElement>(null);
  const [preview, setPreview] = useState<Preview | null>(null);
  // The drag changes only this view until release, so the store (and tab saving) sees one change.
  const previewRef = useRef<Preview | null>(null);

  const layout = useMemo(
    () => layoutRects(preview ? setRatio(node, preview.splitId, preview.ratio) : node),
    [node, preview],
  );
  const zoomed = zoomedPaneId !== null && findPane(node, zoomedPaneId) !== null ? zoomedPaneId : null;

  const update = (next: Preview | null) => {
    previewRef.current = next;
    setPreview(next);
  };

  const onDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    e.preventDefault();
    try {
      e.currentTarget.setPointerCapture(e.pointerId);
    } catch {
      // A refused capture still leaves the bar's own events.
    }
  };
  const onMove = (d: Divider) => (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.buttons !== 1 || !areaRef.current) return;
    const box = areaRef.current.getBoundingClientRect();
    const across = d.dir === 'row' ? box.width : box.height;
    if (across <= 0) return;
    const offset = d.dir === 'row' ? e.clientX - box.left : e.clientY - box.top;
    const ratio = dragRatio(d, (offset / across) * 100);
    if (ratio !== null) update({ splitId: d.splitId, ratio });
  };
  const onUp = (d: Divider) => () => {
    const p = previewRef.current;
    if (p && p.splitId === d.splitId) onSplitRatio(tabId, p.splitId, p.ratio);
    update(null);
  };

  return (
    <div className="pane-area" ref={areaRef}>
      {layout.panes.map(({ pane, rect }) => {
        const r = zoomed === pane.id ? { left: 0, top: 0, width: 100, height: 100 } : rect;
        const hidden = zoomed !== null && zoomed !== pane.id;
        return (
          <div
            key={pane.id}
            className={hidden ? 'pane-box hidden' : 'pane-box'}
            data-pane-id={pane.id}
            style={{ left: pct(r.left), top: pct(r.top), width: pct(r.width), height: pct(r.height) }}
          >
            {renderPane({ tabId, pane, tabActive, focused: pane.id === activePaneId, multi })}
          </div>
        );
      })}
      {zoomed === null &&
        layout.dividers.map((d) => (
          <div
            key={d.splitId}
            className={`divider ${d.dir}`}
            data-split-id={d.splitId}
            style={
              d.dir === 'row'
                ? { left: pct(d.rect.left), top: pct(d.rect.top), height: pct(d.rect.height) }
                : { left: pct(d.rect.left), top: pct(d.rect.top), width: pct(d.rect.width) }
            }
            onPointerDown={onDown}
            onPointerMove={onMove(d)}
            onPointerUp={onUp(d)}
            onPointerCancel={onUp(d)}
          />
        ))}
    </div>
  );
}
