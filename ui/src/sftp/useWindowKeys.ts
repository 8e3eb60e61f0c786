// The SFTP window's keys. They act on the active pane, and never on a key meant for a field or
// for a question shown over the window.
import { useEffect, useRef, type RefObject } from 'react';
import { isLocalRoot, localParent, remoteParent } from './paths';
import type { SftpWindowState } from './useSftpWindow';

function forTheWindow(e: KeyboardEvent, root: HTMLElement | null): boolean {
  const target = e.target;
  if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return false;
  return target === document.body || (target instanceof Node && root !== null && root.contains(target));
}

export function useWindowKeys(w: SftpWindowState, root: RefObject<HTMLElement | null>): void {
  // The listener stays; the state it acts on is always the latest.
  const latest = useRef(w);
  latest.current = w;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!forTheWindow(e, root.current)) return;
      const s = latest.current;
      const side = s.active;
      const pane = s.panes[side];
      if (e.key === 'F5') {
        void s.refresh('local');
        void s.refresh('remote');
      } else if (e.key === 'Backspace') {
        if (side === 'local' && pane.path !== '' && !isLocalRoot(pane.path)) void s.list('local', localParent(pane.path));
        else if (side === 'remote' && s.connection !== null && pane.path !== '/') void s.list('remote', remoteParent(pane.path));
      } else if (e.key === 'Delete') {
        if (pane.selection.paths.size > 0) void s.remove(side, [...pane.selection.paths]);
      } else if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'a') {
        s.selectAll(side);
      } else return;
      e.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [root]);
}
