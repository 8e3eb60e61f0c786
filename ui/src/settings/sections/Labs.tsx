import { useTranslate } from '../../store';
import { Check, Heading, Hint, Range, type SectionProps } from '../controls';

export function Labs({ s, set }: SectionProps) {
  const t = useTranslate();
  const limit = s.dropUploadMaxMb ?? 100;
  return (
    <>
      <Heading>{t('settings.labs')}</Heading>
      <Hint>{t('settings.labsHint')}</Hint>
      <Check
        label={t('settings.quickApprove')}
        checked={s.quickApprove}
        disabled={!s.agentDetect}
        onChange={(quickApprove) => set({ quickApprove })}
      />
      <Check
        label={t('settings.dropAnyFile')}
        checked={s.dropAnyFile !== false}
        onChange={(dropAnyFile) => set({ dropAnyFile })}
        hint={t('settings.dropAnyFileHint')}
      />
      <Range
        label={`${t('settings.dropUploadMax')} — ${limit}MB`}
        value={limit}
        min={10}
        max={1000}
        step={10}
        onChange={(dropUploadMaxMb) => set({ dropUploadMaxMb })}
        hint={t('settings.dropUploadMaxHint')}
      />
    </>
  );
}
