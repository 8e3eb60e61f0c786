import { useEffect, useRef, useState } from 'react';
import { DEFAULT_KEYBINDS } from '../../keybinds';
import { pushDismiss } from '../../overlays';
import { useStore, useTranslate } from '../../store';
import { Heading, Hint, type SectionProps } from '../controls';
import { captureKey, displayCombo, FIXED_SHORTCUTS, SHORTCUT_ROWS } from '../shortcuts';

type ActionId = keyof typeof DEFAULT_KEYBINDS;

const RESERVED_TOAST_MS = 2500;
const MOVED_TOAST_MS = 2800;

export function Shortcuts({ s, set }: SectionProps) {
  const t = useTranslate();
  const [capturing, setCapturing] = useState<ActionId | null>(null);
  const keybinds = s.keybinds ?? {};
  const latest = useRef(keybinds);
  latest.current = keybinds;

  useEffect(() => {
    if (capturing === null) return;
    // On top of the panel's entry: Escape ends the capture and leaves the panel open.
    const removeDismiss = pushDismiss(
      () => setCapturing(null),
      () => null,
    );
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      const step = captureKey(capturing, e, latest.current);
      if (step.kind === 'ignore') return;
      setCapturing(null);
      if (step.kind === 'reserved') useStore.getState().showToast(t('settings.keyReserved'), RESERVED_TOAST_MS, 'warn');
      if (step.kind !== 'store') return;
      set({ keybinds: step.keybinds });
      if (step.moved) useStore.getState().showToast(t('settings.keyReassigned', { key: displayCombo(step.combo) }), MOVED_TOAST_MS);
    };
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      removeDismiss();
    };
  }, [capturing, set, t]);

  return (
    <>
      <Heading>{t('settings.shortcuts')}</Heading>
      <Hint>{t('settings.scHint')}</Hint>
      <div className="sc-list">
        {SHORTCUT_ROWS.map(({ action, labelKey }) => {
          const own = keybinds[action];
          const listening = capturing === action;
          return (
            <div className="sc-row" key={action} data-action={action}>
              <span className="sc-label">{t(labelKey)}</span>
              {listening ? (
                <kbd className="listening">{t('settings.scPress')}</kbd>
              ) : own === '' ? (
                <kbd className="unbound">{t('settings.keyUnbound')}</kbd>
              ) : (
                <kbd className={own !== undefined ? 'custom' : undefined}>{displayCombo(own ?? DEFAULT_KEYBINDS[action])}</kbd>
              )}
              <button type="button" className="btn" onClick={() => setCapturing(listening ? null : action)}>
                {listening ? t('common.cancel') : t('settings.scChange')}
              </button>
              {own !== undefined && !listening && (
                <button
                  type="button"
                  className="btn"
                  onClick={() => {
                    const { [action]: _dropped, ...rest } = keybinds;
                    set({ keybinds: rest });
                  }}
                >
                  {t('settings.scReset')}
                </button>
              )}
            </div>
          );
        })}
      </div>
      <Heading>{t('settings.scFixed')}</Heading>
      <div className="sc-list">
        {FIXED_SHORTCUTS.map(({ combo, labelKey }) => (
          <div className="sc-row" key={labelKey}>
            <span className="sc-label">{t(labelKey)}</span>
            <kbd>{combo}</kbd>
          </div>
        ))}
      </div>
    </>
  );
}
