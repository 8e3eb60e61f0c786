import { useEffect, useRef, useState } from 'react';
import { useStore, type ToastVariant } from '../store';
import { Icon, MarkedTitle, type IconName } from '../shared';

const LEAVE_MS = 200;

const VARIANT_ICON: Record<ToastVariant, IconName | null> = {
  plain: null,
  success: 'check',
  info: 'clipboard',
  warn: 'warning',
};

interface Shown {
  text: string;
  variant: ToastVariant;
  leaving: boolean;
}

export function ToastView({ suppressed = false }: { suppressed?: boolean }) {
  const msg = useStore((s) => s.toastMsg);
  const variant = useStore((s) => s.toastVariant);
  const [shown, setShown] = useState<Shown | null>(null);
  const leaveTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    clearTimeout(leaveTimer.current);
    if (msg !== null) {
      setShown({ text: msg, variant, leaving: false });
      return;
    }
    setShown((s) => (s ? { ...s, leaving: true } : s));
    leaveTimer.current = setTimeout(() => setShown(null), LEAVE_MS);
    return () => clearTimeout(leaveTimer.current);
  }, [msg, variant]);

  if (suppressed || !shown) return null;
  const icon = VARIANT_ICON[shown.variant];
  return (
    <div className={`toast toast-${shown.variant}${shown.leaving ? ' leaving' : ''}`} role="status">
      {icon && (
        <span className="toast-icon">
          <Icon name={icon} />
        </span>
      )}
      <span className="toast-text">
        <MarkedTitle title={shown.text} />
      </span>
    </div>
  );
}
