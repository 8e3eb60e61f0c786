import { useRef, type ReactNode } from 'react';
import { useModalDialog } from './useModalDialog';

/**
 * The backdrop of the larger dialogs. It closes only when a press and its release both land
 * on the backdrop itself, so a text selection dragged out of the dialog does not close it.
 */
export function ModalFrame({
  onClose,
  className = 'modal-backdrop',
  children,
}: {
  onClose: () => void;
  className?: string;
  children: ReactNode;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const pressedOnBackdrop = useRef(false);
  useModalDialog(onClose, ref);
  return (
    <div
      ref={ref}
      className={className}
      role="dialog"
      aria-modal="true"
      onMouseDown={(e) => {
        pressedOnBackdrop.current = e.target === e.currentTarget;
      }}
      onMouseUp={(e) => {
        if (pressedOnBackdrop.current && e.target === e.currentTarget) onClose();
        pressedOnBackdrop.current = false;
      }}
    >
      {children}
    </div>
  );
}
