import { Suspense } from 'react';
import { PaneArea, paneList } from '../layout';
import { ToastView } from '../overlays';
import { useStore, useTranslate } from '../store';
import { Onboarding } from '../onboarding';
import { RightPanel } from '../rightPanel';
import { QuickBar } from '../snippets';
import { StatusBar } from '../statusBar';
import { PasswordPrompt, Sidebar } from '../sidebar';
import { TabBar } from '../tabs';
import { TerminalPane } from '../terminal';
import { UpdatedBanner } from '../updates';
import './window.css';
import { useContextMenuGuard, useDaemonUnavailable, useDocumentLanguage, useOpenCwd, usePaneAgents, useTaskbarBadge, useTitlebar, useWindowTitle } from './effects';
import { useCoordService } from './coordService';
import { CoordPrompts, useCoordEvents } from '../coord';
import { useMountedTabs } from './mounting';
import { ConfigErrorNotice } from './ConfigErrorNotice';
import { QuitConfirm } from './QuitConfirm';
import { useShowWindow, useStartup } from './startup';
import { useCloseHandling } from './useClose';
import { useFileDrop } from './useFileDrop';
import { useWindowKeys } from './useWindowKeys';
import { Welcome } from './Welcome';
import { paletteView, releaseNotesView, serverEditorView, settingsView, worktreeCleanupView, worktreeView } from './lazyViews';

/** The whole content of the main window. */
export function App() {
  const t = useTranslate();
  const tabs = useStore((s) => s.tabs);
  const activeTabId = useStore((s) => s.activeTabId);
  const zoomedPaneId = useStore((s) => s.zoomedPaneId);
  const broadcast = useStore((s) => s.broadcast);
  const warmAllNonce = useStore((s) => s.warmAllNonce);
  const setSplitRatio = useStore((s) => s.setSplitRatio);
  const editing = useStore((s) => s.editing);
  const settingsOpen = useStore((s) => s.settingsOpen);
  const paletteOpen = useStore((s) => s.paletteOpen);
  const changelogOpen = useStore((s) => s.changelogOpen);
  const worktreeModal = useStore((s) => s.worktreeModal);
  const worktreeCleanup = useStore((s) => s.worktreeCleanup);
  const onboardOpen = useStore((s) => s.onboardOpen);

  // First of the page's requests: the window is shown before the start-up work queues its own.
  useShowWindow();
  useStartup();
  const customTitlebar = useTitlebar();
  const badge = useTaskbarBadge();
  useOpenCwd();
  useDaemonUnavailable();
  useCoordService();
  useCoordEvents();
  usePaneAgents();
  useContextMenuGuard();
  useWindowTitle();
  useDocumentLanguage();
  useWindowKeys();
  const drop = useFileDrop();
  const close = useCloseHandling(badge);

  const mounted = useMountedTabs(
    tabs.map((x) => x.id),
    activeTabId,
    warmAllNonce,
  );
  const mountedTabs = tabs.filter((x) => mounted.includes(x.id));

  const classes = ['app'];
  if (broadcast) classes.push('broadcasting');
  if (customTitlebar) classes.push('custom-tb');

  return (
    <div className={classes.join(' ')} data-testid="app-root">
      <Sidebar />
      <div className="main">
        <TabBar />
        <QuickBar />
        <div className="main-row">
          <section className="terminal-area">
            {tabs.length === 0 && <Welcome />}
            {mountedTabs.map((tab) => (
              <div
                key={tab.id}
                className="tab-layout"
                data-tab-id={tab.id}
                style={{ display: tab.id === activeTabId ? undefined : 'none' }}
              >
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
              </div>
            ))}
          </section>
          <RightPanel />
        </div>
        <StatusBar />
      </div>
      {drop.over && (
        <div className="file-drop-overlay">
          <div className="file-drop-card">
            <div className="file-drop-ring" />
            <div className="file-drop-title">{t('drop.title')}</div>
            <div className="file-drop-hint">{t('drop.hint')}</div>
          </div>
        </div>
      )}
      {drop.message !== null && <div className="drop-toast">{drop.message}</div>}
      <PasswordPrompt />
      <Suspense fallback={null}>{settingsOpen && <settingsView.View />}</Suspense>
      <Suspense fallback={null}>{paletteOpen && <paletteView.View />}</Suspense>
      {onboardOpen && <Onboarding />}
      <Suspense fallback={null}>{changelogOpen && <releaseNotesView.View />}</Suspense>
      <UpdatedBanner />
      <Suspense fallback={null}>{editing && <serverEditorView.View />}</Suspense>
      <Suspense fallback={null}>{worktreeModal && <worktreeView.View />}</Suspense>
      <Suspense fallback={null}>
        {worktreeCleanup && <worktreeCleanupView.View target={worktreeCleanup} />}
      </Suspense>
      <ToastView suppressed={drop.message !== null} />
      <ConfigErrorNotice />
      <CoordPrompts />
      {close.confirmCount !== null && (
        <QuitConfirm count={close.confirmCount} onCancel={close.cancelQuit} onQuit={close.confirmQuit} />
      )}
    </div>
  );
}
