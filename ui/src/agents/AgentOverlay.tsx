// Draws the pane pills inside each pane's box of the pane area, and the start-up cards.
import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import { paneList } from '../layout';
import { useStore } from '../store';
import { OrphanCard, ResumeCard } from './Cards';
import { PanePills, type PaneActions } from './PanePills';

function paneBox(paneId: string): Element | null {
  return document.querySelector(`.pane-box[data-pane-id="${CSS.escape(paneId)}"]`);
}

export function AgentOverlay({ actions }: { actions: PaneActions }) {
  const tabs = useStore((s) => s.tabs);
  const [, retry] = useState(0);
  const wanted = tabs.flatMap((tab) =>
    paneList(tab.layout)
      .filter((p) => p.agentState === 'waiting' || p.agentState === 'stalled' || p.resumeOffer || p.startupOffer)
      .map((pane) => ({ tab, pane, box: paneBox(pane.id) })),
  );
  const missing = wanted.some((w) => w.box === null);
  // The pane area may draw a new pane's box just after this view: look again on the next frame.
  useEffect(() => {
    if (!missing) return;
    const frame = requestAnimationFrame(() => retry((n) => n + 1));
    return () => cancelAnimationFrame(frame);
  });
  return (
    <>
      {wanted.map(({ tab, pane, box }) =>
        box ? createPortal(<PanePills tabId={tab.id} pane={pane} actions={actions} />, box, pane.id) : null,
      )}
      <ResumeCard />
      <OrphanCard />
    </>
  );
}
