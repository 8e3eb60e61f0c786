import { useTranslate } from '../../store';
import { Check, type SectionProps } from '../controls';

export function Connection({ s, set }: SectionProps) {
  const t = useTranslate();
  return (
    <>
      <Check
        label={t('settings.sshShellIntegration')}
        checked={s.sshShellIntegration === true}
        onChange={(sshShellIntegration) => set({ sshShellIntegration })}
        hint={t('settings.sshShellIntegrationHint')}
      />
      <Check label={t('settings.autoReconnect')} checked={s.autoReconnect} onChange={(autoReconnect) => set({ autoReconnect })} />
    </>
  );
}
