import { useEffect, useRef, type RefObject } from 'react';
import { pushDismiss, pushNonModalDismiss } from './dismiss';

/** While `active`, keeps an entry on the dismiss stack that calls the view's current onClose. */
export function useDismiss(
  active: boolean,
  onClose: () => void,
  containerRef: RefObject<HTMLElement | null>,
  options: { nonModal?: boolean } = {},
): void {
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const nonModal = options.nonModal === true;
  useEffect(() => {
    if (!active) return;
    const push = nonModal ? pushNonModalDismiss : pushDismiss;
    return push(
      () => closeRef.current(),
      () => containerRef.current,
    );
  }, [active, nonModal, containerRef]);
}
