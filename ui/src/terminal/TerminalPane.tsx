import { memo, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { Terminal } from '@xterm/xterm';
import { FitAddon } from '@xterm/addon-fit';
import { SearchAddon } from '@xterm/addon-search';
import { SerializeAddon } from '@xterm/addon-serialize';
import { Unicode11Addon } from '@xterm/addon-unicode11';
import { WebLinksAddon } from '@xterm/addon-web-links';
import '@xterm/xterm/css/xterm.css';
import type { PaneViewProps } from '../layout';
import { useStore, useTranslate } from '../store';
import { themeById } from '../themes';
import { translate } from '../i18n';
import { Icon, useMenuPlacement, type Point } from '../shared';
import { confirmDialog, modalLayerOpen, useMenuDismiss, useMenuKeys, walkMenu } from '../overlays';
import { useTerminalServices } from './services';
import { writeClipboardText } from './clipboard';
import { CopyModeController } from './copyMode';
import { patchCompositionHelper } from './compositionPatch';
import { steppedFontSize } from './fontSize';
import { isCompositionKey, isUserInput, paneKeyAction } from './keys';
import { ligatureRanges } from './ligatures';
import { isOpenableLink, linkClickOpens } from './links';
import { BufferPack, terminalPackView } from './bufferPack';
import { packedText, screenOf, viewText } from './bufferText';
import { ShellMarks, terminalMarkView } from './marks';
import { installOscHandlers } from './oscHandlers';
import { OutputHold } from './outputHold';
import { shellFlavour } from './paste';
import { pasteEventIntoPane, pasteIntoPane, textToBase64, type PasteContext, type PasteTarget } from './pasteActions';
import { registerPane } from './registries';
import { PaneOutputQueue } from './outputQueue';
import { loadWebglRenderer, prefersWebglRenderer } from './renderer';
import { drawStalledFrames, paceFrames } from './framePacing';
import { lightenScrolling } from './scrollWork';
import { SearchBar } from './SearchBar';
import { watchFontLoads, type FontWatch } from './fonts';
import { initialViewOptions, liveViewOptions } from './viewOptions';
import { ViewModes } from './viewModes';

const SIZE_RECORD_DELAY_MS = 150;
const COPY_ON_SELECT_MS = 250;
// Output an interrupt keeps: about a screen of it, at this many bytes a cell (colours and the like).
const SKIP_KEEP_BYTES_PER_CELL = 4;
// Output not yet parsed beyond which the view counts as behind and draws fewer frames: more than
// a burst of ordinary output, less than one batch of a flood.
const BEHIND_BACKLOG_BYTES = 65_536;

interface Live {
  term: Terminal;
  fit: FitAddon;
  search: SearchAddon;
  serialize: SerializeAddon;
  marks: ShellMarks;
  pack: BufferPack;
  hold: OutputHold;
  queue: PaneOutputQueue;
  copyMode: CopyModeController;
  sessionId: string | undefined;
  position: number;
  savedSelection: string;
  deferredFit: boolean;
  restoring: boolean;
  dirty: boolean;
  mounted: boolean;
  transcript: string | null;
  joiner: number | null;
}

function TerminalPaneView({ tabId, pane, tabActive, focused, multi }: PaneViewProps) {
  const t = useTranslate();
  const hostRef = useRef<HTMLDivElement>(null);
  const liveRef = useRef<Live | null>(null);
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
  const [notice, setNotice] = useState<string | null>(null);
  const [scrollHint, setScrollHint] = useState(false);
  const [linkTip, setLinkTip] = useState<string | null>(null);
  const { menuRef, menuPos } = useMenuPlacement(menu?.at ?? null);

  const store = () => useStore.getState();
  const toast = (key: Parameters<typeof t>[0], ms: number, variant: 'success' | 'info' | 'warn') =>
    store().showToast(translate(store().locale, key), ms, variant);
  const setPane = (patch: Parameters<ReturnType<typeof store>['setPane']>[2]) => store().setPane(tabId, pane.id, patch);

  const noticeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const showNotice = (text: string, ms = 2600) => {
    if (noticeTimer.current) clearTimeout(noticeTimer.current);
    setNotice(text);
    noticeTimer.current = ms === 0 ? null : setTimeout(() => setNotice(null), ms);
  };

  const pasteTarget = (): PasteTarget => {
    const p = paneRef.current;
    return {
      sessionId: liveRef.current?.sessionId,
      readOnly: Boolean(p.readOnly),
      kind: p.kind,
      serverId: p.serverId,
      shell: shellFlavour(p.kind, store().settings?.defaultShell),
      bracketedPaste: () => liveRef.current?.term.modes.bracketedPasteMode ?? false,
    };
  };
  const pasteContext = (): PasteContext => ({
    invoke: services.invoke,
    host: services.host,
    settings: store().settings,
    notice: showNotice,
    confirm: (n) => confirmDialog(translate(store().locale, 'term.pasteMultiline', { n })),
    t: (key, values) => translate(store().locale, key, values),
  });
  const copy = (text: string, ms = 1800) => {
    if (text === '') return;
    void writeClipboardText(services.host, text);
    toast('term.copied', ms, 'success');
  };
  const paste = () => void pasteIntoPane(pasteContext(), pasteTarget());

  // Creating the view, once.
  useEffect(() => {
    const host = hostRef.current;
    if (!host) return;
    const deps = services;
    const s = store().settings;
    const openLink = (ev: MouseEvent, address: string) => {
      if (!linkClickOpens(store().settings?.linkClick, ev) || !isOpenableLink(address)) return;
      void deps.host.openAddress(address).catch(() => undefined);
    };
    const hover = (_ev: MouseEvent, address: string) => setLinkTip(address);
    const leave = () => setLinkTip(null);
    const term = new Terminal({
      ...initialViewOptions(s),
      theme: themeById(store().themeId).terminalColors,
      linkHandler: { activate: openLink, hover, leave },
    });
    const fit = new FitAddon();
    const searchAddon = new SearchAddon();
    const serialize = new SerializeAddon();
    term.loadAddon(fit);
    term.loadAddon(searchAddon);
    term.loadAddon(serialize);
    term.loadAddon(new Unicode11Addon());
    term.unicode.activeVersion = '11';
    term.loadAddon(new WebLinksAddon(openLink, { hover, leave }));
    term.open(host);
    const buf = () => term.buffer.active;
    const marks = new ShellMarks(terminalMarkView(term));
    const copyMode = new CopyModeController({
      get rows() { return term.rows; },
      get cols() { return term.cols; },
      lineCount: () => buf().length,
      lineText: (r) => buf().getLine(r)?.translateToString(true) ?? '',
      viewportTop: () => buf().viewportY,
      scrollToLine: (l) => term.scrollToLine(l),
      select: (c, r, n) => term.select(c, r, n),
      clearSelection: () => term.clearSelection(),
    });
    const modes = new ViewModes(term.parser, () => term.rows);
    const pack = new BufferPack(
      terminalPackView(term, serialize, modes, marks, () =>
        live.queue.backlog() > 0 || live.restoring || store().copyModePane === paneRef.current.id,
      ),
    );
    const live: Live = {
      term, fit, search: searchAddon, serialize, marks, pack, copyMode,
      hold: new OutputHold((chunk) => live.queue.push(chunk, live.sessionId)),
      queue: new PaneOutputQueue({
        write: (chunk, session, done) => writeChunk(chunk, session, done),
        skipped: (session, bytes) => {
          if (!live.mounted || live.sessionId !== session || !session) return;
          live.position += bytes;
          deps.bus.ackConsumed(session, bytes);
        },
        marker: () => pack.write(`\r\n\x1b[0;2m${translate(store().locale, 'term.outputSkipped')}\x1b[0m\r\n`),
      }),
      sessionId: undefined, position: 0, savedSelection: '', deferredFit: false,
      restoring: false, dirty: false, mounted: true, transcript: null, joiner: null,
    };
    liveRef.current = live;
    if (prefersWebglRenderer()) {
      loadWebglRenderer(term, () => live.mounted).catch(() => undefined);
    }

    function writeChunk(chunk: Uint8Array, session: string | undefined, done: () => void) {
      live.transcript = null;
      live.dirty = true;
      pack.write(chunk, () => {
        // Once parsed, so that the screen agent tracking reads has the chunk drawn in it.
        if (live.mounted) deps.agents.output(tabId, paneRef.current.id, chunk);
        done();
        // Acknowledged only once parsed, so the back end's flow control follows drawing.
        if (!live.mounted || live.sessionId !== session || !session) return;
        live.position += chunk.length;
        deps.bus.ackConsumed(session, chunk.length);
      });
    }

    const disposers: { dispose(): void }[] = installOscHandlers(term, {
      marks,
      invoke: deps.invoke,
      bridge: deps.bridge,
      currentCwd: () => paneRef.current.cwd,
      setCwd: (cwd) => setPane({ cwd }),
      setTmuxMissing: () => setPane({ tmuxMissing: true }),
      hookMessage: (m) => deps.agents.hookMessage(tabId, paneRef.current.id, m),
      shellPrompt: () => deps.agents.shellPrompt(tabId, paneRef.current.id),
      copyToClipboard: (text) => copy(text, 1200),
      currentSession: () => live.sessionId,
      sshServerId: () => (paneRef.current.kind === 'ssh' ? (paneRef.current.serverId ?? '') : undefined),
    });

    const sendInput = (data: string) => {
      const p = paneRef.current;
      if (p.readOnly || live.restoring) return;
      const prompt = isUserInput(data) && deps.agents.keystroke(tabId, p.id, data);
      // An interrupt or suspend should show its prompt now, not after the output still waiting.
      if (data === '\x03' || data === '\x1a') live.queue.interrupt(term.rows * term.cols * SKIP_KEEP_BYTES_PER_CELL);
      const b64 = textToBase64(data);
      const st = store();
      const targets = st.broadcast ? st.broadcastTargets() : live.sessionId ? [live.sessionId] : [];
      for (const id of targets) {
        if (prompt) deps.bus.markPromptSubmit(id);
        void deps.invoke('ssh_send', { sessionId: id, b64 }).catch(() => undefined);
      }
    };
    disposers.push(term.onData(sendInput));
    disposers.push({ dispose: paceFrames(term, () => live.queue.backlog() >= BEHIND_BACKLOG_BYTES) });
    disposers.push({ dispose: drawStalledFrames(term) });
    disposers.push({ dispose: lightenScrolling(term) });
    disposers.push(
      term.onBinary((data) => {
        if (paneRef.current.readOnly || live.restoring || !live.sessionId) return;
        void deps.invoke('ssh_send', { sessionId: live.sessionId, b64: btoa(data) }).catch(() => undefined);
      }),
    );

    let sizeTimer: ReturnType<typeof setTimeout> | null = null;
    disposers.push(
      term.onResize(({ cols, rows }) => {
        if (live.sessionId) void deps.invoke('ssh_resize', { sessionId: live.sessionId, cols, rows }).catch(() => undefined);
        if (sizeTimer) clearTimeout(sizeTimer);
        sizeTimer = setTimeout(() => setPane({ cols, rows }), SIZE_RECORD_DELAY_MS);
      }),
    );

    let copyTimer: ReturnType<typeof setTimeout> | null = null;
    const cancelCopyOnSelect = () => {
      if (copyTimer) clearTimeout(copyTimer);
      copyTimer = null;
    };
    // Only the user's own selection copies: the view reports a mouse selection while the button
    // is down or as it is released. Selections made by the search, copy mode or "Select all" come
    // at other times and must never overwrite the clipboard.
    let pointerSelecting = false;
    const endPointerSelection = () => {
      pointerSelecting = false;
    };
    disposers.push(
      term.onSelectionChange(() => {
        if (!term.hasSelection() && live.deferredFit) {
          live.deferredFit = false;
          fitNow(false);
        }
        const st = store().settings;
        cancelCopyOnSelect();
        const text = term.getSelection();
        if (text === '' || !pointerSelecting || store().copyModePane === paneRef.current.id) return;
        if (!(st?.copyOnSelect || st?.rightClick === 'smart')) return;
        copyTimer = setTimeout(() => copy(text, 1200), COPY_ON_SELECT_MS);
      }),
    );

    let bellTimer: ReturnType<typeof setTimeout> | null = null;
    disposers.push(
      term.onBell(() => {
        const st = store().settings;
        if (st?.bellSound) deps.host.playNotifySound(st.notifySound || 'ding', st.notifySoundVolume ?? 60);
        if (st?.visualBell) {
          host.classList.add('bell-flash');
          if (bellTimer) clearTimeout(bellTimer);
          bellTimer = setTimeout(() => host.classList.remove('bell-flash'), 150);
        }
      }),
    );

    term.attachCustomKeyEventHandler((ev) => {
      if (ev.type !== 'keydown' || isCompositionKey(ev)) return true;
      const p = paneRef.current;
      if (store().copyModePane === p.id) {
        ev.preventDefault();
        const r = live.copyMode.handle(ev);
        if (r === 'copy') copy(term.getSelection());
        if (r !== 'handled') {
          live.copyMode.stop();
          store().setCopyMode(null);
        }
        return false;
      }
      const appAction = deps.appKeyAction(ev);
      const action = paneKeyAction(ev, () => appAction !== null);
      if (!action) return true;
      ev.preventDefault();
      switch (action.kind) {
        case 'openCopyMode':
          store().setCopyMode(p.id);
          break;
        case 'promptJump':
          marks.jump(action.direction);
          break;
        case 'zoom':
          store().toggleZoom(p.id);
          break;
        case 'copyLastOutput': {
          const text = marks.lastOutput();
          if (text.trim() === '') toast('term.noOutput', 2500, 'warn');
          else {
            void writeClipboardText(deps.host, text);
            toast('term.copiedOutput', 1500, 'success');
          }
          break;
        }
        case 'gotoTab':
          store().gotoTab(action.n);
          break;
        case 'app':
          appAction?.();
          break;
        case 'copy':
          copy(term.getSelection() || live.savedSelection);
          break;
        case 'paste':
          paste();
          break;
        case 'search':
          setSearch({ query: '' });
          break;
        case 'font':
          void store().updateSettings({ fontSize: steppedFontSize(store().settings?.fontSize || 14, action.step) });
          break;
      }
      return false;
    });

    const onMouseDown = (ev: MouseEvent) => {
      if (ev.button === 2) {
        if (term.hasSelection()) live.savedSelection = term.getSelection();
        ev.stopPropagation();
      } else if (ev.button === 0) {
        live.savedSelection = '';
        pointerSelecting = true;
      }
    };
    const onContextMenu = (ev: MouseEvent) => {
      ev.preventDefault();
      ev.stopPropagation();
      const selection = term.getSelection() || live.savedSelection;
      if (ev.shiftKey) return setMenu({ at: { x: ev.clientX, y: ev.clientY }, selection });
      store().setActivePane(tabId, paneRef.current.id);
      const mode = store().settings?.rightClick ?? 'smart';
      if (mode === 'paste') {
        term.focus();
        paste();
      } else if (mode === 'smart') {
        term.focus();
        toast('term.pasted', 1200, 'info');
        if (selection !== '') {
          cancelCopyOnSelect();
          term.clearSelection();
          live.savedSelection = '';
          void writeClipboardText(deps.host, selection).then(paste);
        } else paste();
      } else setMenu({ at: { x: ev.clientX, y: ev.clientY }, selection });
    };
    const onPaste = (ev: ClipboardEvent) => {
      if (pasteEventIntoPane(pasteContext(), pasteTarget(), ev.clipboardData)) {
        ev.preventDefault();
        ev.stopPropagation();
      }
    };
    let hintTimer: ReturnType<typeof setTimeout> | null = null;
    const onWheel = () => {
      if (term.buffer.active.type !== 'alternate') return;
      setScrollHint(true);
      if (hintTimer) clearTimeout(hintTimer);
      hintTimer = setTimeout(() => setScrollHint(false), 900);
    };
    const textarea = term.textarea;
    const onComposition = () => live.hold.noteComposing();
    const onCompositionEnd = () => live.hold.release();
    host.addEventListener('mousedown', onMouseDown, true);
    // The window hears the release after the view's own document listener has reported it.
    window.addEventListener('mouseup', endPointerSelection);
    host.addEventListener('contextmenu', onContextMenu, true);
    host.addEventListener('paste', onPaste, true);
    // Capture phase: on the alternate screen the view turns the wheel into arrow keys and stops
    // the event before it could bubble up to the host.
    host.addEventListener('wheel', onWheel, { capture: true, passive: true });
    textarea?.addEventListener('compositionstart', onComposition);
    textarea?.addEventListener('compositionupdate', onComposition);
    textarea?.addEventListener('compositionend', onCompositionEnd);
    patchCompositionHelper((term as unknown as { _core?: { _compositionHelper?: unknown } })._core?._compositionHelper);

    const fitNow = (focus: boolean) => {
      if (host.clientHeight === 0) return;
      // A menu or dialog opened in the same step (a tab's context menu) keeps the keyboard; the
      // view gets it when that closes.
      if (focus && !modalLayerOpen()) term.focus();
      if (term.hasSelection()) {
        live.deferredFit = true;
        return;
      }
      try {
        fit.fit();
      } catch {
        // a view that is not laid out yet fits on the next change
      }
    };
    fitRef.current = fitNow;
    const fontWatch = watchFontLoads(term, () => fitNow(false));
    fontWatchRef.current = fontWatch;
    disposers.push(fontWatch);
    fontWatch.request();
    // A pane that was hidden (its tab in the background) may come back with its canvas blank:
    // once it has a size again it fits and draws every row anew.
    let shown = host.clientHeight > 0;
    const redraw = () => {
      fitNow(false);
      term.refresh(0, term.rows - 1);
      // The web view puts a canvas that was hidden back on screen only a frame or two later, and
      // what was drawn before then never shows: a pane with no new output would keep the picture
      // it had when its tab was left. So its rows are drawn once more after those frames.
      requestAnimationFrame(() =>
        requestAnimationFrame(() => {
          if (live.mounted) term.refresh(0, term.rows - 1);
        }),
      );
    };
    const showAgain = () => {
      // Lines rebuilt from a packed buffer are laid out at the size they were packed at.
      if (pack.show()) pack.whenWhole(redraw);
      else redraw();
    };
    showAgainRef.current = showAgain;
    const observer = new ResizeObserver(() => {
      const visible = host.clientHeight > 0;
      const reappeared = visible && !shown;
      shown = visible;
      if (reappeared) showAgain();
      else fitNow(false);
    });
    observer.observe(host);
    fitNow(false);

    const unregister = registerPane(paneRef.current.id, {
      transcript: () => {
        // A packed buffer's lines are gone until it is shown again: its packed text stands in.
        live.transcript ??= pack.isPacked() ? packedText(pack.text(() => '')) : viewText(term);
        return live.transcript;
      },
      // The screen stays drawn while the lines are packed.
      screen: () => screenOf(term.buffer.active, term.rows),
      // The palette opens a search as it shows the pane's tab: a packed pane's lines come back first.
      openSearch: (query) => pack.whenWhole(() => setSearch({ query })),
      lastOutput: () => marks.lastOutput(),
    });

    const stopSession = deps.startSession({
      tabId,
      paneId: paneRef.current.id,
      pane: () => paneRef.current,
      fit: () => {
        fitNow(false);
        return { cols: term.cols, rows: term.rows };
      },
      bind: (sessionId, position, onClose, onNotice) => {
        if (live.sessionId && live.sessionId !== sessionId) deps.bus.releaseSession(live.sessionId);
        live.sessionId = sessionId;
        live.position = position;
        deps.bus.setSessionWriter(sessionId, (bytes) => live.hold.push(bytes));
        deps.bus.setSessionCloseHandler(sessionId, onClose);
        deps.bus.setSessionNoticeHandler(sessionId, onNotice);
      },
      unbind: () => {
        const session = live.sessionId;
        if (session) deps.bus.releaseSession(session);
        live.sessionId = undefined;
        return session;
      },
      currentSession: () => live.sessionId,
      position: () => live.position,
      continueAt: (position) => {
        const session = live.sessionId;
        // Output held before the gap is drawn first; the write queue keeps the order.
        live.hold.release();
        pack.write('', () => {
          if (live.sessionId === session) live.position = position;
        });
      },
      takeDirty: () => {
        const dirty = live.dirty;
        live.dirty = false;
        return dirty;
      },
      serialize: (scrollback) => pack.text(() => serialize.serialize({ scrollback })),
      writeRestored: (text) =>
        new Promise<void>((resolve, reject) => {
          live.restoring = true;
          try {
            pack.write(text, () => {
              live.restoring = false;
              resolve();
            });
          } catch (e) {
            live.restoring = false;
            reject(e);
          }
        }),
      writeLine: (text) => pack.write(`\r\n${text}\x1b[0m\r\n`),
      focus: () => term.focus(),
      isMounted: () => live.mounted,
    });

    return () => {
      live.mounted = false;
      stopSession();
      const session = live.sessionId;
      if (session) {
        deps.bus.releaseSession(session);
        // A daemon-held session outlives a page that is only being hidden.
        const keep = document.visibilityState === 'hidden' && paneRef.current.daemonSessionId === session;
        if (!keep) void deps.invoke('ssh_disconnect', { sessionId: session }).catch(() => undefined);
      }
      unregister();
      observer.disconnect();
      for (const d of disposers) d.dispose();
      for (const timer of [sizeTimer, copyTimer, bellTimer, hintTimer]) if (timer) clearTimeout(timer);
      host.removeEventListener('mousedown', onMouseDown, true);
      window.removeEventListener('mouseup', endPointerSelection);
      host.removeEventListener('contextmenu', onContextMenu, true);
      host.removeEventListener('paste', onPaste, true);
      host.removeEventListener('wheel', onWheel, true);
      live.hold.dispose();
      live.queue.dispose();
      marks.dispose();
      pack.dispose();
      modes.dispose();
      term.dispose();
      liveRef.current = null;
    };
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  const fitRef = useRef<(focus: boolean) => void>(() => undefined);
  const fontWatchRef = useRef<FontWatch | null>(null);
  const showAgainRef = useRef<() => void>(() => undefined);
  useEffect(() => {
    if (tabActive) showAgainRef.current();
    else liveRef.current?.pack.hide();
  }, [tabActive]);
  useEffect(() => fitRef.current(tabActive && focused), [tabActive, focused]);

  // Session id follows the pane record as the session's owner binds it.
  useEffect(() => {
    const live = liveRef.current;
    if (live && pane.sessionId && live.sessionId !== pane.sessionId) {
      if (live.sessionId) services.bus.releaseSession(live.sessionId);
      live.sessionId = pane.sessionId;
      live.position = 0;
      services.bus.setSessionWriter(pane.sessionId, (bytes) => live.hold.push(bytes));
    }
  }, [pane.sessionId, services.bus]);

  useEffect(() => {
    const live = liveRef.current;
    if (!live) return;
    Object.assign(live.term.options, liveViewOptions(settings));
    fontWatchRef.current?.request();
    if (settings?.termPadBottom !== undefined)
      document.documentElement.style.setProperty('--term-pad-bottom', `${settings.termPadBottom}px`);
    if (settings?.ligatures && live.joiner === null) live.joiner = live.term.registerCharacterJoiner(ligatureRanges);
    else if (!settings?.ligatures && live.joiner !== null) {
      live.term.deregisterCharacterJoiner(live.joiner);
      live.joiner = null;
    }
    fitRef.current(false);
    live.term.refresh(0, live.term.rows - 1);
  }, [settings]);

  // After the settings: the user's choice, held still while the user is away.
  useEffect(() => {
    const live = liveRef.current;
    if (live) live.term.options.cursorBlink = (settings?.cursorBlink ?? true) && !blinkResting;
  }, [settings, blinkResting]);

  useEffect(() => {
    if (liveRef.current) liveRef.current.term.options.theme = themeById(themeId).terminalColors;
  }, [themeId]);
  useEffect(() => {
    if (liveRef.current) liveRef.current.term.options.disableStdin = Boolean(pane.readOnly);
  }, [pane.readOnly]);
  useEffect(() => {
    const live = liveRef.current;
    if (!live || !inCopyMode) return;
    live.copyMode.start();
    live.term.focus();
    return () => live.copyMode.stop();
  }, [inCopyMode]);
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
  const toggleLog = async () => {
    const sessionId = liveRef.current?.sessionId;
    if (!sessionId) return;
    try {
      const path = await services.invoke('session_log_toggle', { sessionId, title: pane.title || 'session' });
      store().setSessionLogging(sessionId, path !== null);
      if (path !== null) toast('menu.logStarted', 5000, 'success');
      else toast('menu.logStopped', 3000, 'info');
    } catch (e) {
      store().showToast(e instanceof Error ? e.message : String(e), 5000, 'warn');
    }
  };
  const split = (dir: 'row' | 'col') => {
    store().setActivePane(tabId, pane.id);
    store().splitActive(dir);
  };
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
