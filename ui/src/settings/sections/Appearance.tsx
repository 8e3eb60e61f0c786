import { useEffect, useRef, useState } from 'react';
import { LOCALES } from '../../i18n';
import { useDismiss } from '../../overlays';
import { useStore, useTranslate } from '../../store';
import { THEMES } from '../../themes';
import { Heading, Hint, Range, Select, type SectionProps } from '../controls';

export const MONO_FONTS = ['JetBrains Mono', 'Fira Code', 'Cascadia Code', 'Cascadia Mono', 'Consolas', 'Menlo', 'monospace'];

function FontCombo({ value, onChange }: { value: string; onChange: (font: string) => void }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  // On top of the panel's own entry while open: Escape in the field closes the list, not the panel.
  useDismiss(open, () => setOpen(false), box, { nonModal: true });
  useEffect(() => {
    if (!open) return;
    const away = (e: PointerEvent) => {
      if (box.current && e.target instanceof Node && !box.current.contains(e.target)) setOpen(false);
    };
    window.addEventListener('pointerdown', away);
    return () => window.removeEventListener('pointerdown', away);
  }, [open]);
  return (
    <div className="font-combo" ref={box}>
      <input
        type="text"
        value={value}
        placeholder="JetBrains Mono"
        onFocus={() => setOpen(true)}
        onClick={() => setOpen(true)}
        onChange={(e) => onChange(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') setOpen(false);
        }}
      />
      <button type="button" className="font-caret" onClick={() => setOpen((o) => !o)}>
        ▾
      </button>
      {open && (
        <div className="font-list">
          {MONO_FONTS.map((f) => (
            <button
              key={f}
              type="button"
              className={f === value ? 'on' : undefined}
              style={{ fontFamily: `"${f}", monospace` }}
              onPointerDown={(e) => {
                e.preventDefault();
                onChange(f);
                setOpen(false);
              }}
            >
              {f}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

export function Appearance({ s, set }: SectionProps) {
  const t = useTranslate();
  const locale = useStore((x) => x.locale);
  const themeId = useStore((x) => x.themeId);
  const store = useStore.getState;
  return (
    <>
      <Heading>{t('settings.language')}</Heading>
      <Select
        label={t('settings.language')}
        value={locale}
        choices={LOCALES.map((l) => ({ value: l.id, label: l.name }))}
        onChange={(id) => store().setLocale(id)}
      />
      <Heading>{t('settings.theme')}</Heading>
      <div className="theme-grid">
        {THEMES.map((th) => (
          <button
            key={th.id}
            type="button"
            className={`theme-card${th.id === themeId ? ' active' : ''}`}
            onClick={() => store().setTheme(th.id)}
          >
            <span className="theme-preview" style={{ background: `linear-gradient(135deg, ${th.swatch[0]}, ${th.swatch[1]})` }} />
            <span>{th.name}</span>
          </button>
        ))}
      </div>
      <Heading>{t('settings.font')}</Heading>
      <div className="setting-row">
        <label>{t('settings.family')}</label>
        <FontCombo value={s.font} onChange={(font) => set({ font })} />
      </div>
      <Hint>{t('settings.familyHint')}</Hint>
      <Range label={`${t('settings.size')} — ${s.fontSize}px`} value={s.fontSize} min={8} max={30} step={1} onChange={(fontSize) => set({ fontSize })} />
      <Range
        label={`${t('settings.lineHeight')} — ${s.lineHeight.toFixed(2)}`}
        value={s.lineHeight}
        min={1}
        max={2}
        step={0.05}
        onChange={(lineHeight) => set({ lineHeight })}
      />
      <Range
        label={`${t('settings.letterSpacing')} — ${s.letterSpacing.toFixed(1)}px`}
        value={s.letterSpacing}
        min={0}
        max={8}
        step={0.5}
        onChange={(letterSpacing) => set({ letterSpacing })}
      />
      <Select
        label={t('settings.fontWeight')}
        value={String(s.fontWeight)}
        choices={['300', '400', '500', '600'].map((v) => ({ value: v, label: v }))}
        onChange={(v) => set({ fontWeight: Number(v) })}
      />
      <Select
        label={t('settings.fontWeightBold')}
        value={String(s.fontWeightBold)}
        choices={['500', '600', '700', '800'].map((v) => ({ value: v, label: v }))}
        onChange={(v) => set({ fontWeightBold: Number(v) })}
      />
      <Range
        label={`${t('settings.termPadBottom')} — ${s.termPadBottom}px`}
        value={s.termPadBottom}
        min={0}
        max={30}
        step={1}
        onChange={(termPadBottom) => set({ termPadBottom })}
      />
    </>
  );
}
