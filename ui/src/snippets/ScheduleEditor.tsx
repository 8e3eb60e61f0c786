import { useStore, useTranslate } from '../store';
import { HostOptions } from './HostOptions';
import { nextRunText } from './nextRunText';
import { SCHEDULE_DEFAULTS, type Schedule } from './schedule';

const GRACE_CHOICES = [
  { value: 30, key: 'sched.g30' },
  { value: 180, key: 'sched.g180' },
  { value: 1440, key: 'sched.g1440' },
] as const;

export function clampMinute(text: string): number {
  const n = Math.trunc(Number(text));
  return text.trim() === '' || !Number.isFinite(n) ? 0 : Math.min(59, Math.max(0, n));
}

export function toggleDay(days: readonly number[], day: number): number[] {
  const next = days.includes(day) ? days.filter((d) => d !== day) : [...days, day];
  return next.sort((a, b) => a - b);
}

export function ScheduleEditor({ schedule, onChange }: { schedule: Schedule; onChange: (change: Partial<Schedule>) => void }) {
  const t = useTranslate();
  const locale = useStore((x) => x.locale);
  const s = { ...SCHEDULE_DEFAULTS, ...schedule };
  const days = Array.isArray(s.days) ? s.days : [];
  const next = s.enabled ? nextRunText(s, new Date(), locale) : null;
  return (
    <div className="sched-editor">
      <label className="setting-check" title={s.host ? undefined : t('sched.needTarget')}>
        <input type="checkbox" checked={s.enabled === true} disabled={!s.host} onChange={(e) => onChange({ enabled: e.currentTarget.checked })} />
        <span>{t('sched.enable')}</span>
        {next !== null && <span className="sched-nextchip">{t('sched.next', { t: next })}</span>}
      </label>
      <div className="sched-row">
        <label>{t('sched.freqLabel')}</label>
        <select value={s.freq} onChange={(e) => onChange({ freq: e.currentTarget.value })}>
          <option value="hourly">{t('sched.hourly')}</option>
          <option value="daily">{t('sched.daily')}</option>
          <option value="weekly">{t('sched.weekly')}</option>
        </select>
        {s.freq === 'hourly' ? (
          <>
            <label>{t('sched.minuteLabel')}</label>
            <input type="number" min={0} max={59} value={s.minute ?? 0} onChange={(e) => onChange({ minute: clampMinute(e.currentTarget.value) })} />
          </>
        ) : (
          <>
            <label>{t('sched.timeLabel')}</label>
            <input type="time" value={s.time ?? ''} onChange={(e) => onChange({ time: e.currentTarget.value })} />
          </>
        )}
        <label>{t('sched.grace')}</label>
        <select value={String(s.graceMin)} onChange={(e) => onChange({ graceMin: Number(e.currentTarget.value) })}>
          {GRACE_CHOICES.map((g) => (
            <option key={g.value} value={g.value}>
              {t(g.key)}
            </option>
          ))}
        </select>
      </div>
      {s.freq === 'weekly' && (
        <div className="sched-days">
          {t('sched.dayShort')
            .split(',')
            .map((label, day) => (
              <button
                key={day}
                type="button"
                className={`sched-day${days.includes(day) ? ' on' : ''}`}
                onClick={() => onChange({ days: toggleDay(days, day) })}
              >
                {label}
              </button>
            ))}
        </div>
      )}
      <div className="sched-row">
        <label>{t('sched.target')}</label>
        <select
          value={s.host ?? ''}
          onChange={(e) => {
            const host = e.currentTarget.value;
            onChange(host === '' ? { host, enabled: false } : { host });
          }}
        >
          <option value="">{t('sched.targetPick')}</option>
          <option value="local">{t('sessions.local')}</option>
          <HostOptions />
        </select>
        <label>{t('sched.cwdLabel')}</label>
        <input type="text" placeholder="~/project" value={s.cwd ?? ''} onChange={(e) => onChange({ cwd: e.currentTarget.value })} />
      </div>
      <p className="sched-hint">{t('sched.hint')}</p>
    </div>
  );
}
