import { useEffect, useState } from 'react';
import { backend, listen } from '../bridge';
import { PaneArea, paneList } from '../layout';
import { useStore } from '../store';
import { TerminalPane } from '../terminal';

// The main window's shell until its views land: every tab's panes stay mounted (hidden when the tab
// is not active) so their sessions live on; the start folder is taken once and later launches hand
// over further folders.
export function App() {
  const [folder, setFolder] = useState<string | null>(null);
  const tabs = useStore((s) => s.tabs);
  const activeTabId = useStore((s) => s.activeTabId);
  const zoomedPaneId = useStore((s) => s.zoomedPaneId);
  const setSplitRatio = useStore((s) => s.setSplitRatio);
  useEffect(() => {
    backend
      .takeInitialCwd()
      .then((cwd) => {
        if (typeof cwd === 'string' && cwd) setFolder(cwd);
      })
      .catch(() => {});
    return listen('open-cwd', (cwd) => {
      if (typeof cwd === 'string' && cwd) setFolder(cwd);
    });
  }, []);
  return (
    <main className="app" data-testid="app-root">
      <div data-testid="open-folder" hidden>
        {folder ?? ''}
      </div>
      {tabs.map((tab) => (
        <section key={tab.id} className="terminal-area" data-tab-id={tab.id} hidden={tab.id !== activeTabId}>
          <PaneArea
            tabId={tab.id}
            node={tab.layout}
            activePaneId={tab.activePaneId}
            tabActive={tab.id === activeTabId}
            multi={paneList(tab.layout).length > 1}
            zoomedPaneId={zoomedPaneId}
            onSplitRatio={setSplitRatio}
            renderPane={(p) => <TerminalPane {...p} />}
          />
        </section>
      ))}
    </main>
  );
}
