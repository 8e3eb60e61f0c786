import { ChevronRight, Plus, Settings, Sparkles, SquareChevronRight } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { paneBox } from '../agents';
import { findPane } from '../layout';
import { focusableIn, useDismiss, walkMenu } from '../overlays';
import { pageRunEnv, runSnippet } from '../snippets';
import { useStore, useTranslate } from '../store';
import { commandItems } from './commandItems';
import './commandsMenu.css';

const NO_SESSION_TOAST_MS = 3000;

function activePane() {
  const s = useStore.getState();
  const tab = s.tabs.find((x) => x.id === s.activeTabId);
  return tab ? findPane(tab.layout, tab.activePaneId) : null;
}

/** The snippet menu of the tab bar: the commands the active pane offers, typed into it on a click. */
export function CommandsMenu() {
  const t = useTranslate();
  const [open, setOpen] = useState(false);
  const wrapRef = useRef<HTMLDivElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const snippets = useStore((s) => s.snippets);
  const coordOn = useStore((s) => s.settings?.coordEnabled === true);
  const pane = useStore((s) => {
    const tab = s.tabs.find((x) => x.id === s.activeTabId);
    return tab ? findPane(tab.layout, tab.activePaneId) : null;
  });

  // Escape and a finished choice give the keyboard back to where it was: the button keeps no focus
  // of its own on a press, so after a click that is the terminal the user was typing in.
  useDismiss(open, () => setOpen(false), wrapRef);

  useEffect(() => {
    if (!open) return;
    const press = (e: MouseEvent) => {
      if (e.target instanceof Node && wrapRef.current?.contains(e.target)) return;
      setOpen(false);
    };
    window.addEventListener('mousedown', press);
    return () => window.removeEventListener('mousedown', press);
  }, [open]);

  // The keyboard moves into the menu as it opens, onto its first command that can run.
  useLayoutEffect(() => {
    if (!open || !menuRef.current) return;
    const first = menuRef.current.querySelector<HTMLElement>('.cmd-item:not(:disabled)') ?? focusableIn(menuRef.current)[0];
    first?.focus();
  }, [open]);

  const openSnippetSettings = (add: boolean) => {
    setOpen(false);
    if (add) useStore.setState({ settingsSnippetAdd: true });
    useStore.getState().toggleSettings(true, 'snippets');
  };

  const run = async (item: ReturnType<typeof commandItems>[number]) => {
    const target = activePane();
    // Focus first, so that a question the snippet asks hands the keyboard back to this terminal.
    if (target) paneBox(target.id)?.querySelector<HTMLElement>('.xterm-helper-textarea')?.focus();
    setOpen(false);
    const outcome = await runSnippet(target, item.snippet, pageRunEnv());
    if (outcome === 'no-session') useStore.getState().showToast(t('snippet.noSession'), NO_SESSION_TOAST_MS, 'warn');
  };

  const items = open ? commandItems(snippets, pane, coordOn) : [];
  return (
    <div ref={wrapRef} className="tt-cmd-wrap">
      <button
        type="button"
        className={`icon-btn tt-cmd-btn${open ? ' on' : ''}`}
        title={t('commands.title')}
        aria-haspopup="menu"
        aria-expanded={open}
        onMouseDown={(e) => e.preventDefault()}
        onClick={() => setOpen((o) => !o)}
      >
        <SquareChevronRight size={15} aria-hidden="true" />
      </button>
      {open && (
        <div ref={menuRef} className="cmd-menu" role="menu" aria-label={t('commands.title')} onKeyDown={walkMenu}>
          <div className="cmd-menu-head">
            <span className="cmd-menu-title">{t('commands.title')}</span>
            <button type="button" className="icon-btn cmd-menu-add" title={t('snippet.add')} aria-label={t('snippet.add')} onClick={() => openSnippetSettings(true)}>
              <Plus size={14} aria-hidden="true" />
            </button>
            <button type="button" className="icon-btn cmd-menu-manage" title={t('commands.manage')} aria-label={t('commands.manage')} onClick={() => openSnippetSettings(false)}>
              <Settings size={13} aria-hidden="true" />
            </button>
          </div>
          {items.length === 0 && <div className="cmd-menu-empty">{t('commands.empty')}</div>}
          {items.map((item, i) => (
            <button
              key={item.snippet.id || i}
              type="button"
              role="menuitem"
              className={`cmd-item k-${item.kind}`}
              title={item.snippet.body}
              disabled={item.disabled}
              onClick={() => void run(item)}
            >
              <span className="cmd-sign">
                {item.kind === 'term' ? <ChevronRight size={13} aria-hidden="true" /> : <Sparkles size={13} aria-hidden="true" />}
              </span>
              <span className="cmd-text">{item.text}</span>
              {item.agent !== null && <span className="cmd-agent">{item.agent}</span>}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
