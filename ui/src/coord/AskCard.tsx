import { useId, useRef, type ReactNode } from 'react';
import { useDismiss } from '../overlays';
import { useAskFocus } from './askFocus';

/** The card of a question a coordination request puts to the user; Escape answers `onDeny`. */
export function AskCard({ testId, message, onDeny, children }: { testId: string; message: ReactNode; onDeny(): void; children: ReactNode }) {
  const card = useRef<HTMLDivElement>(null);
  useDismiss(true, onDeny, card);
  const onKeyDown = useAskFocus(card);
  const messageId = useId();
  return (
    <div className="confirm-overlay">
      <div
        ref={card}
        className="confirm-card coord-ask"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={messageId}
        tabIndex={-1}
        onKeyDown={onKeyDown}
        data-testid={testId}
      >
        <div id={messageId} className="confirm-msg">
          {message}
        </div>
        {children}
      </div>
    </div>
  );
}
