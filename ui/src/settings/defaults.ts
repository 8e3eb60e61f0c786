// The page's default settings record, what the panel shows for missing fields, and the reset.
import type { Settings } from '../model';

export const DEFAULT_WORD_SEPARATOR = ' ()[]{}\',"`';

export function settingsDefaults(themeId: string): Settings {
  return {
    theme: themeId,
    font: 'JetBrains Mono',
    fontSize: 14,
    scrollback: 10000,
    cursorStyle: 'bar',
    cursorBlink: true,
    copyOnSelect: false,
    lineHeight: 1,
    letterSpacing: 0,
    linkClick: 'click',
    termPadBottom: 0,
    rightClick: 'smart',
    defaultShell: '',
    restoreSessions: true,
    startupMode: '',
    tabGrouping: '',
    pinnedServers: [],
    keybinds: {},
    autoReconnect: true,
    showQuickBar: true,
    sshShellIntegration: false,
    visualBell: false,
    agentDetect: true,
    coordEnabled: false,
    coordApprove: true,
    helperRowAllTabs: false,
    notifyEnabled: true,
    notifyAgentsOnly: true,
    quietHours: false,
    quietStart: '22:00',
    quietEnd: '08:00',
    pasteUpload: false,
    webhookUrl: '',
    webhookFormat: 'json',
    webhookDelayMin: 0,
    webhookRepeatMin: 0,
    remoteUsage: true,
    quickApprove: false,
    confirmQuit: true,
    closeToTray: true,
    useDaemon: false,
    pasteWarnMultiline: true,
    wordSeparator: DEFAULT_WORD_SEPARATOR,
    persistScrollback: true,
    notifySound: 'ding',
    notifySoundVolume: 60,
    customTitlebar: true,
    fontWeight: 400,
    fontWeightBold: 700,
    minContrast: 1,
    scrollSensitivity: 1,
    bellSound: false,
    dropAnyFile: true,
    dropUploadMaxMb: 100,
    automations: true,
    globalHotkey: '',
    ligatures: false,
    budgetUsd: 0,
  };
}

/** The record as the panel shows it: each missing field at its default. */
export function shownSettings(settings: Settings | null, themeId: string): Settings {
  const defaults = settingsDefaults(themeId);
  if (!settings) return defaults;
  const shown: Record<string, unknown> = { ...defaults };
  for (const [key, value] of Object.entries(settings)) if (value !== undefined && value !== null) shown[key] = value;
  return shown as unknown as Settings;
}

/**
 * The patch that resets every setting. `useDaemon` is left out: turning the daemon off would end
 * every shell it holds, which no reset of fonts and colours should do.
 */
export function resetPatch(themeId: string): Partial<Settings> {
  const { useDaemon: _kept, ...rest } = settingsDefaults(themeId);
  return rest;
}

/** A number field's value: the larger of 0 and the number, 0 when it is none. */
export function nonNegative(text: string): number {
  const n = Number(text);
  return text.trim() !== '' && Number.isFinite(n) ? Math.max(0, n) : 0;
}

export type StartupChoice = 'restore' | 'pinned' | 'none';

export function startupShown(s: Pick<Settings, 'startupMode' | 'restoreSessions'>): string {
  if (s.startupMode) return s.startupMode;
  return s.restoreSessions === false ? 'none' : 'pinned';
}

export function startupPatch(value: StartupChoice): Pick<Settings, 'startupMode' | 'restoreSessions'> {
  return { startupMode: value, restoreSessions: value === 'restore' };
}
