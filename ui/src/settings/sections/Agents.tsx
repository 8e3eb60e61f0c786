import { playNotifySound } from '../../agents';
import { command } from '../../bridge';
import { useStore, useTranslate } from '../../store';
import { nonNegative } from '../defaults';
import { Check, Heading, Hint, NumberField, Select, type SectionProps } from '../controls';
import { errorText } from '../errors';

const WEBHOOK_SENT_TOAST_MS = 4000;
const WEBHOOK_FAILED_TOAST_MS = 6000;

async function testWebhook(url: string, format: string, sent: string): Promise<void> {
  const s = useStore.getState();
  try {
    await command('send_webhook', { url, text: '[Quorvane] webhook test ✓', format });
    s.showToast(sent, WEBHOOK_SENT_TOAST_MS, 'success');
  } catch (e) {
    s.showToast(errorText(e), WEBHOOK_FAILED_TOAST_MS);
  }
}

export function Agents({ s, set }: SectionProps) {
  const t = useTranslate();
  const notifyOff = !s.notifyEnabled;
  const url = s.webhookUrl.trim();
  const soundOff = notifyOff || s.notifySound === '';
  return (
    <>
      <Heading>{t('settings.ai')}</Heading>
      <Check label={t('settings.agentDetect')} checked={s.agentDetect} onChange={(agentDetect) => set({ agentDetect })} />
      <Check
        label={t('settings.remoteUsage')}
        checked={s.remoteUsage}
        onChange={(remoteUsage) => set({ remoteUsage })}
        hint={t('settings.remoteUsageHint')}
      />
      <NumberField
        label={t('settings.budget')}
        value={s.budgetUsd}
        min={0}
        step={1}
        onChange={(text) => set({ budgetUsd: nonNegative(text) })}
        hint={t('settings.budgetHint')}
      />
      <Heading>{t('settings.notifications')}</Heading>
      <Check
        label={t('settings.notifyEnabled')}
        checked={s.notifyEnabled}
        disabled={!s.agentDetect}
        onChange={(notifyEnabled) => set({ notifyEnabled })}
      />
      <Check
        label={t('settings.notifyAgentsOnly')}
        checked={s.notifyAgentsOnly}
        disabled={notifyOff}
        onChange={(notifyAgentsOnly) => set({ notifyAgentsOnly })}
      />
      <Check label={t('settings.quietHours')} checked={s.quietHours} disabled={notifyOff} onChange={(quietHours) => set({ quietHours })} />
      {s.quietHours && (
        <div className="setting-row">
          <label>{t('settings.quietWindow')}</label>
          <span className="quiet-range">
            <input type="time" value={s.quietStart} onChange={(e) => set({ quietStart: e.currentTarget.value })} />
            –
            <input type="time" value={s.quietEnd} onChange={(e) => set({ quietEnd: e.currentTarget.value })} />
          </span>
        </div>
      )}
      <div className="setting-row sound-row">
        <label>{t('settings.notifySound')}</label>
        <select value={s.notifySound} disabled={notifyOff} onChange={(e) => set({ notifySound: e.currentTarget.value })}>
          <option value="">{t('settings.soundOff')}</option>
          <option value="ding">Ding</option>
          <option value="blip">Blip</option>
          <option value="pop">Pop</option>
          <option value="bell">Bell</option>
        </select>
        <input
          type="range"
          min={0}
          max={100}
          step={5}
          value={s.notifySoundVolume}
          disabled={soundOff}
          onChange={(e) => set({ notifySoundVolume: Number(e.currentTarget.value) })}
        />
        <button type="button" className="btn" disabled={soundOff} onClick={() => playNotifySound(s.notifySound, s.notifySoundVolume)}>
          {t('settings.soundTest')}
        </button>
      </div>
      <div className="setting-row webhook-row">
        <label>{t('settings.webhook')}</label>
        <input
          type="text"
          className="webhook-input"
          placeholder="https://discord.com/api/webhooks/…"
          value={s.webhookUrl}
          onChange={(e) => set({ webhookUrl: e.currentTarget.value })}
        />
        <button
          type="button"
          className="btn"
          disabled={url === ''}
          onClick={() => void testWebhook(url, s.webhookFormat || 'json', t('settings.webhookSent'))}
        >
          {t('settings.webhookTest')}
        </button>
      </div>
      <Hint>{t('settings.webhookHint')}</Hint>
      <Select
        label={t('settings.webhookFormat')}
        value={s.webhookFormat}
        disabled={url === ''}
        choices={[
          { value: 'json', label: t('settings.webhookFmtJson') },
          { value: 'text', label: t('settings.webhookFmtText') },
        ]}
        onChange={(webhookFormat) => set({ webhookFormat })}
        hint={t('settings.webhookFormatHint')}
      />
      <NumberField
        label={t('settings.webhookDelay')}
        value={s.webhookDelayMin}
        min={0}
        max={120}
        disabled={url === ''}
        onChange={(text) => set({ webhookDelayMin: nonNegative(text) })}
      />
      <NumberField
        label={t('settings.webhookRepeat')}
        value={s.webhookRepeatMin}
        min={0}
        max={120}
        disabled={url === ''}
        onChange={(text) => set({ webhookRepeatMin: nonNegative(text) })}
      />
      <Heading>{t('settings.behavior')}</Heading>
      <Select
        label={t('settings.tabGrouping')}
        value={s.tabGrouping}
        choices={[
          { value: '', label: t('settings.tabGroupOff') },
          { value: 'host', label: t('settings.tabGroupHost') },
          { value: 'project', label: t('settings.tabGroupProject') },
        ]}
        onChange={(tabGrouping) => set({ tabGrouping })}
        hint={t('settings.tabGroupHint')}
      />
      <Check
        label={t('settings.quickBar')}
        checked={s.showQuickBar !== false}
        onChange={(showQuickBar) => set({ showQuickBar })}
        hint={t('settings.quickBarHint')}
      />
    </>
  );
}
