// Draws the pane pills inside each pane's box of the pane area, and the start-up cards.
import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import { paneList } from '../layout';
import { useStore } from '../store';
import { OrphanCard, ResumeCard } from './Cards';
import { paneBox } from './paneBox';
import { PanePills, type PaneActions } from './PanePills';

const BOX_RETRY_MS = 250;


export function AgentOverlay({ actions }: { actions: PaneActions }) {
  const tabs = useStore((s) => s.tabs);
  const [, retry] = useState(0);
  const wanted = tabs.flatMap((tab) =>
    paneList(tab.layout)
      .filter((p) => p.agentState === 'waiting' || p.agentState === 'stalled' || p.resumeOffer || p.startupOffer)
      .map((pane) => ({ tab, pane, box: paneBox(pane.id) })),
  );
  const missing = wanted.some((w) => w.box === null);
  // The pane area may draw a pane's box after this view, or not at all while its tab is not
  // drawn: look again a little later, cheaply, until it is there.
  useEffect(() => {
    if (!missing) return;
    const timer = setTimeout(() => retry((n) => n + 1), BOX_RETRY_MS);
    return () => clearTimeout(timer);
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
