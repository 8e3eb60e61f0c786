import { useEffect } from 'react';
import { useStore } from '../store';
import { appShortcut, runShortcut, tabNumberKey } from '../keybinds';

function isTextField(el: Element | null): boolean {
  return el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement;
}

function isEditable(el: Element | null): boolean {
  return isTextField(el) || (el instanceof HTMLElement && el.isContentEditable);
}

/** The window's key bindings; keys a pane or a field already took are left alone. */
export function handleWindowKey(e: KeyboardEvent): void {
  if (e.defaultPrevented || e.isComposing) return;
  const focus = document.activeElement;
  if (!isEditable(focus)) {
    const n = tabNumberKey(e);
    if (n !== null) {
      e.preventDefault();
      useStore.getState().gotoTab(n);
      return;
    }
    const action = appShortcut(e);
    if (action) {
      e.preventDefault();
      runShortcut(action);
      return;
    }
  }
  const s = useStore.getState();
  if (s.tabs.length > 0 || e.ctrlKey || e.metaKey || e.altKey || isTextField(focus)) return;
  if (s.editing || s.paletteOpen || s.settingsOpen || s.onboardOpen || s.changelogOpen) return;
  const key = e.key.toLowerCase();
  if (key === 'n') {
    e.preventDefault();
    s.openEditor(null);
  } else if (key === 's') {
    e.preventDefault();
    s.openShellTab();
  }
}

export function useWindowKeys(): void {
  useEffect(() => {
    window.addEventListener('keydown', handleWindowKey);
    return () => window.removeEventListener('keydown', handleWindowKey);
  }, []);
}
