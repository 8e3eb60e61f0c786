import { useEffect, useState } from 'react';
import { command } from '../../bridge';
import { useStore, useTranslate } from '../../store';
import { Check, Heading, Hint, Select, type SectionProps } from '../controls';
import { startupPatch, startupShown, type StartupChoice } from '../defaults';
import { errorText } from '../errors';

const HOTKEY_REFUSED_TOAST_MS = 5000;
const CONTEXT_MENU_FAILED_TOAST_MS = 4000;

export const HOTKEY_CHOICES = [
  { value: 'Control+Alt+T', label: 'Ctrl+Alt+T' },
  { value: 'Control+Alt+Space', label: 'Ctrl+Alt+Space' },
  { value: 'F12', label: 'F12' },
  { value: 'F9', label: 'F9' },
];

/** The file manager's "Open in Quorvane" entry: read at every opening of the panel. */
function ContextMenuRow() {
  const t = useTranslate();
  const [installed, setInstalled] = useState(false);
  useEffect(() => {
    let live = true;
    command('context_menu_installed', {}).then(
      (on) => live && setInstalled(on === true),
      () => live && setInstalled(false),
    );
    return () => {
      live = false;
    };
  }, []);
  const toggle = async (on: boolean) => {
    try {
      await command('set_context_menu', { enabled: on });
      setInstalled(on);
    } catch (e) {
      useStore.getState().showToast(errorText(e), CONTEXT_MENU_FAILED_TOAST_MS, 'warn');
    }
  };
  return <Check label={t('settings.contextMenu')} checked={installed} onChange={(on) => void toggle(on)} />;
}

function PinnedList({ ids }: { ids: string[] }) {
  const t = useTranslate();
  const servers = useStore((x) => x.servers);
  const nameOf = (id: string) => {
    if (id === 'local') return t('sidebar.localShell');
    const server = servers.find((x) => x.id === id);
    return server ? server.name || server.host || server.path || id : id;
  };
  if (ids.length === 0) return <Hint>{t('settings.noPinned')}</Hint>;
  return (
    <div className="pinned-list">
      {ids.map((id) => (
        <div className="pinned-item" key={id}>
          <span>{nameOf(id)}</span>
          <button type="button" className="icon" title={t('tab.unpin')} onClick={() => void useStore.getState().togglePin(id)}>
            ✕
          </button>
        </div>
      ))}
    </div>
  );
}

export function Startup({ s, set }: SectionProps) {
  const t = useTranslate();
  const changeHotkey = (value: string) => {
    set({ globalHotkey: value });
    // Registered at once, not after the save: the user presses it right away to try it.
    command('set_global_hotkey', { accel: value === '' ? null : value }).catch((e: unknown) =>
      useStore.getState().showToast(errorText(e), HOTKEY_REFUSED_TOAST_MS, 'warn'),
    );
  };
  return (
    <>
      <Check label={t('settings.confirmQuit')} checked={s.confirmQuit !== false} onChange={(confirmQuit) => set({ confirmQuit })} />
      <Check
        label={t('settings.closeToTray')}
        checked={s.closeToTray !== false}
        onChange={(closeToTray) => set({ closeToTray })}
        hint={t('settings.closeToTrayHint')}
      />
      <Select
        label={t('settings.globalHotkey')}
        value={s.globalHotkey}
        choices={[{ value: '', label: t('settings.globalHotkeyOff') }, ...HOTKEY_CHOICES]}
        onChange={changeHotkey}
        hint={t('settings.globalHotkeyHint')}
      />
      <Check
        label={t('settings.customTitlebar')}
        checked={s.customTitlebar !== false}
        onChange={(customTitlebar) => set({ customTitlebar })}
      />
      <ContextMenuRow />
      <Heading>{t('settings.startupMode')}</Heading>
      <Select
        label={t('settings.startupMode')}
        value={startupShown(s)}
        choices={[
          { value: 'restore', label: t('settings.startupRestore') },
          { value: 'pinned', label: t('settings.startupPinned') },
          { value: 'none', label: t('settings.startupNone') },
        ]}
        onChange={(v) => set(startupPatch(v as StartupChoice))}
        hint={t('settings.startupHint')}
      />
      <Heading>{t('settings.pinnedList')}</Heading>
      <PinnedList ids={s.pinnedServers ?? []} />
    </>
  );
}
