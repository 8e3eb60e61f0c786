import { useEffect, useState } from 'react';
import { command } from '../../bridge';
import { findPane } from '../../layout';
import { confirmDialog } from '../../overlays';
import { useStore, useTranslate } from '../../store';
import { Check, Heading, Hint, Range, Select, type Choice, type SectionProps } from '../controls';
import { errorText } from '../errors';

const CLEARED_TOAST_MS = 4000;
const CLEAR_FAILED_TOAST_MS = 6000;

/** The shells of this computer's list; none until (or unless) the back end answers. */
function useShellChoices(): string[] {
  const [shells, setShells] = useState<string[]>([]);
  useEffect(() => {
    let live = true;
    command('local_shells', {}).then(
      (list) => {
        if (live && Array.isArray(list)) setShells(list.filter((x): x is string => typeof x === 'string'));
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  return shells;
}

async function clearUploadedImages(t: ReturnType<typeof useTranslate>): Promise<void> {
  const s = useStore.getState();
  const tab = s.tabs.find((x) => x.id === s.activeTabId);
  const pane = tab ? findPane(tab.layout, tab.activePaneId) : null;
  const ssh = pane?.kind === 'ssh' ? pane : null;
  const target = ssh ? ssh.host || 'server' : t('paste.local');
  if (!(await confirmDialog(t('paste.clearConfirm', { target })))) return;
  try {
    const n = await command('clear_paste_images', { serverId: ssh?.serverId ?? null });
    s.showToast(t('paste.cleared', { n: Number(n) }), CLEARED_TOAST_MS, 'success');
  } catch (e) {
    s.showToast(errorText(e), CLEAR_FAILED_TOAST_MS);
  }
}

export function Terminal({ s, set }: SectionProps) {
  const t = useTranslate();
  const loginShell = useStore((x) => x.loginShell);
  const shells = useShellChoices();
  const shellChoices: Choice[] = [
    { value: '', label: loginShell ? `${t('settings.shellAuto')} — ${loginShell}` : t('settings.shellAuto') },
    ...shells.map((p) => ({ value: p, label: p })),
  ];
  // A shell chosen before (or on another computer) stays visible even when it is not listed here.
  if (s.defaultShell && !shells.includes(s.defaultShell)) shellChoices.push({ value: s.defaultShell, label: s.defaultShell });
  const smart = s.rightClick === 'smart';
  const contrast = s.minContrast <= 1 ? 'off' : s.minContrast.toFixed(1);
  const numbers = new Intl.NumberFormat();
  return (
    <>
      <Heading>{t('settings.cursor')}</Heading>
      <Select
        label={t('settings.cursorStyle')}
        value={s.cursorStyle}
        choices={[
          { value: 'bar', label: t('settings.cursorBar') },
          { value: 'block', label: t('settings.cursorBlock') },
          { value: 'underline', label: t('settings.cursorUnderline') },
        ]}
        onChange={(cursorStyle) => set({ cursorStyle })}
      />
      <Check label={t('settings.cursorBlink')} checked={s.cursorBlink} onChange={(cursorBlink) => set({ cursorBlink })} />
      <Check
        label={t('settings.ligatures')}
        checked={s.ligatures}
        onChange={(ligatures) => set({ ligatures })}
        hint={t('settings.ligaturesHint')}
      />
      <Heading>{t('settings.readability')}</Heading>
      <Range
        label={`${t('settings.minContrast')} — ${contrast}`}
        value={s.minContrast}
        min={1}
        max={7}
        step={0.5}
        onChange={(minContrast) => set({ minContrast })}
        hint={t('settings.minContrastHint')}
      />
      <Range
        label={`${t('settings.scrollSensitivity')} — ${s.scrollSensitivity}×`}
        value={s.scrollSensitivity}
        min={1}
        max={10}
        step={1}
        onChange={(scrollSensitivity) => set({ scrollSensitivity })}
      />
      <Check label={t('settings.bellSound')} checked={s.bellSound} onChange={(bellSound) => set({ bellSound })} hint={t('settings.bellSoundHint')} />
      <Select
        label={t('settings.rightClick')}
        value={s.rightClick}
        choices={[
          { value: 'menu', label: t('settings.rcMenu') },
          { value: 'paste', label: t('settings.rcPaste') },
          { value: 'smart', label: t('settings.rcSmart') },
        ]}
        onChange={(rightClick) => set({ rightClick })}
        hint={t('settings.rcHint')}
      />
      <Select
        label={t('settings.linkClick')}
        value={s.linkClick}
        choices={[
          { value: 'click', label: t('settings.linkClickPlain') },
          { value: 'ctrl', label: t('settings.linkClickCtrl') },
        ]}
        onChange={(linkClick) => set({ linkClick })}
        hint={t('settings.linkClickHint')}
      />
      <Select label={t('settings.defaultShell')} value={s.defaultShell} choices={shellChoices} onChange={(defaultShell) => set({ defaultShell })} />
      <div className="setting-row">
        <label>{t('settings.wordSeparator')}</label>
        <input
          type="text"
          className="mono-input"
          value={s.wordSeparator}
          onChange={(e) => set({ wordSeparator: e.currentTarget.value })}
        />
      </div>
      <Hint>{t('settings.wordSeparatorHint')}</Hint>
      <Check
        label={t('settings.copyOnSelect')}
        checked={smart || s.copyOnSelect}
        disabled={smart}
        onChange={(copyOnSelect) => set({ copyOnSelect })}
      />
      <Check
        label={t('settings.persistScrollback')}
        checked={s.persistScrollback}
        onChange={(persistScrollback) => set({ persistScrollback })}
      />
      <Check
        label={t('settings.pasteWarnMultiline')}
        checked={s.pasteWarnMultiline}
        onChange={(pasteWarnMultiline) => set({ pasteWarnMultiline })}
      />
      <Check label={t('settings.visualBell')} checked={s.visualBell} onChange={(visualBell) => set({ visualBell })} />
      <Heading>{t('paste.section')}</Heading>
      <Check label={t('paste.setting')} checked={s.pasteUpload} onChange={(pasteUpload) => set({ pasteUpload })} hint={t('paste.settingHint')} />
      <button type="button" className="btn danger-outline paste-clear" onClick={() => void clearUploadedImages(t)}>
        {t('paste.clearBtn')}
      </button>
      <Range
        label={`${t('settings.scrollback')} — ${numbers.format(s.scrollback)} ${t('settings.lines')}`}
        value={s.scrollback}
        min={1000}
        max={500000}
        step={1000}
        onChange={(scrollback) => set({ scrollback })}
      />
    </>
  );
}
