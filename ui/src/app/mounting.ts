import { useEffect, useRef, useState } from 'react';

/** The mounted list after a change of tabs: closed tabs dropped, the active tab added at once. */
export function keepMounted(mounted: string[], tabIds: string[], activeId: string | null): string[] {
  const open = new Set(tabIds);
  const next = mounted.filter((id) => open.has(id));
  if (activeId !== null && open.has(activeId) && !next.includes(activeId)) next.push(activeId);
  return next.length === mounted.length && next.every((id, i) => id === mounted[i]) ? mounted : next;
}

/** The first tab, in tab order, that is not mounted yet. */
export function nextToMount(mounted: string[], tabIds: string[]): string | undefined {
  return tabIds.find((id) => !mounted.includes(id));
}

export const IDLE_TIMEOUT_MS = 400;
export const NO_IDLE_DELAY_MS = 90;

/** Runs `fn` in the browser's idle time; the result cancels it. */
export function whenIdle(fn: () => void): () => void {
  const w = globalThis as typeof globalThis & {
    requestIdleCallback?: (cb: () => void, opts: { timeout: number }) => number;
    cancelIdleCallback?: (handle: number) => void;
  };
  if (typeof w.requestIdleCallback === 'function' && typeof w.cancelIdleCallback === 'function') {
    const handle = w.requestIdleCallback(fn, { timeout: IDLE_TIMEOUT_MS });
    return () => w.cancelIdleCallback!(handle);
  }
  const timer = setTimeout(fn, NO_IDLE_DELAY_MS);
  return () => clearTimeout(timer);
}

/** Calls `fn` once two animation frames have passed, so the first frame is painted. */
export function afterTwoFrames(fn: () => void): () => void {
  let second = 0;
  const first = requestAnimationFrame(() => {
    second = requestAnimationFrame(fn);
  });
  return () => {
    cancelAnimationFrame(first);
    cancelAnimationFrame(second);
  };
}

/**
 * The tabs whose panes exist as views. Nothing mounts before the first paint; then the active
 * tab at once and the others one by one in idle time, so many restored tabs start one at a time.
 */
export function useMountedTabs(tabIds: string[], activeId: string | null, warmAllNonce: number): string[] {
  const [painted, setPainted] = useState(false);
  const [mounted, setMounted] = useState<string[]>([]);
  const current = useRef<string[]>([]);
  const publish = (next: string[]) => {
    if (next === current.current) return;
    current.current = next;
    setMounted(next);
  };
  const key = tabIds.join('\n');
  const idsOf = (k: string) => (k === '' ? [] : k.split('\n'));

  useEffect(() => afterTwoFrames(() => setPainted(true)), []);

  useEffect(() => {
    if (!painted) return;
    const ids = idsOf(key);
    publish(keepMounted(current.current, ids, activeId));
    let cancel = () => {};
    const step = () => {
      cancel = whenIdle(() => {
        const id = nextToMount(current.current, ids);
        if (id === undefined) return;
        publish([...current.current, id]);
        if (nextToMount(current.current, ids) !== undefined) step();
      });
    };
    step();
    return () => cancel();
  }, [key, activeId, painted]);

  // Only a new request warms every tab; a later change of tabs does not repeat it.
  const warmed = useRef(0);
  useEffect(() => {
    if (warmAllNonce === 0 || warmAllNonce === warmed.current) return;
    warmed.current = warmAllNonce;
    const ids = idsOf(key);
    publish([...current.current, ...ids.filter((id) => !current.current.includes(id))]);
  }, [warmAllNonce, key]);

  return mounted;
}
