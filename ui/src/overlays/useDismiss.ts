import { useLayoutEffect, useRef, type RefObject } from 'react';
import { focusOrigin, pushDismiss, pushNonModalDismiss, type FocusOrigin } from './dismiss';

/**
 * While `active`, keeps an entry on the dismiss stack that calls the view's current onClose; when
 * it ends, the focus goes back to where it was when it began.
 */
export function useDismiss(
  active: boolean,
  onClose: () => void,
  containerRef: RefObject<HTMLElement | null>,
  options: { nonModal?: boolean } = {},
): void {
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  // Taken while rendering: a child's autoFocus moves the focus into the view as it reaches the
  // screen, before any effect of this hook runs.
  const origin = useRef<FocusOrigin | null>(null);
  if (!active) origin.current = null;
  else origin.current ??= focusOrigin();
  const nonModal = options.nonModal === true;
  // On the stack in the same step that puts the view on screen, focus and all: a plain effect may
  // run a task later, and an Escape pressed in between would find nothing to close.
  useLayoutEffect(() => {
    if (!active) return;
    const push = nonModal ? pushNonModalDismiss : pushDismiss;
    return push(
      () => closeRef.current(),
      () => containerRef.current,
      origin.current ?? undefined,
    );
  }, [active, nonModal, containerRef]);
}
