// The server editor's rules, free of React and the back end.
import type { MessageKey } from '../i18n';
import type { Forward, Server } from '../model';

export const DEFAULT_TERM = 'xterm-256color';

/** Advanced starts open when it holds anything the user set there. */
export function advancedStartsOpen(s: Server): boolean {
  return (
    !!s.cwd ||
    !!s.startup ||
    (s.forwards ?? []).length > 0 ||
    (s.env ?? []).length > 0 ||
    !!s.jump ||
    (s.term !== undefined && s.term !== DEFAULT_TERM)
  );
}

/** The port field's value: anything that is not a number, and 0, count as 22. */
export function portFromInput(text: string): number {
  const n = Number(text);
  return text.trim() === '' || !Number.isFinite(n) || n === 0 ? 22 : n;
}

/** A forward's port input: anything that is not a number gives 0. */
export function forwardPortFromInput(text: string): number {
  const n = Number(text);
  return text.trim() === '' || !Number.isFinite(n) ? 0 : n;
}

/** The groups offered: the group list, then names only saved entries use, in the order met. */
export function groupChoices(folders: string[], servers: Server[]): string[] {
  const out = [...folders];
  for (const s of servers) if (s.folder && !out.includes(s.folder)) out.push(s.folder);
  return out;
}

/** Adds a typed tag, trimmed and without commas, unless that leaves it empty or it is there already. */
export function addTag(tags: string[], text: string): string[] {
  const tag = text.replace(/,/g, '').trim();
  return tag === '' || tags.includes(tag) ? tags : [...tags, tag];
}

/** The last component of a path, trailing separators ignored; the whole text when there is none. */
export function folderName(path: string): string {
  const last = path.replace(/[/\\]+$/, '').split(/[/\\]/).pop();
  return last ? last : path;
}

const validPort = (n: number) => Number.isInteger(n) && n >= 1 && n <= 65535;

export type SaveCheck = { ok: true; entry: Server } | { ok: false; error: MessageKey };

/** The save's checks and clean-up in their order: required fields, the default name, forwards, variables. */
export function checkForSave(input: Server): SaveCheck {
  const entry: Server = { ...input };
  if (entry.kind === 'local') {
    if (!entry.path) return { ok: false, error: 'server.requireFolder' };
    if (!entry.name) entry.name = folderName(entry.path);
  } else {
    entry.host = entry.host.trim();
    entry.user = entry.user.trim();
    if (!entry.host || !entry.user) return { ok: false, error: 'server.requireHostUser' };
    if (!validPort(entry.port)) return { ok: false, error: 'server.invalidPort' };
    if (!entry.name.trim()) entry.name = entry.host;
  }
  if (entry.forwards) {
    const kept = entry.forwards.filter((f) => !(f.localPort === 0 && f.remotePort === 0 && f.remoteHost.trim() === ''));
    const bad = (f: Forward) => !validPort(f.localPort) || !validPort(f.remotePort) || f.remoteHost.trim() === '';
    if (kept.some(bad)) return { ok: false, error: 'server.invalidForward' };
    entry.forwards = kept;
  }
  if (entry.env) {
    entry.env = entry.env.map((v) => ({ key: v.key.trim(), value: v.value })).filter((v) => v.key !== '');
  }
  return { ok: true, entry };
}

/** The arguments of "New key": a file name, a comment naming user and host, the passphrase typed. */
export function keyGenArgs(s: Server, secret: string): { name: string; comment: string; passphrase: string } {
  return {
    name: s.name || s.host || 'quorvane',
    comment: `quorvane:${s.user || 'user'}@${s.host || 'host'}`,
    passphrase: secret,
  };
}

/** The jump servers offered: saved SSH entries other than the one edited. */
export function jumpChoices(servers: Server[], editedId: string): { id: string; label: string }[] {
  return servers
    .filter((s) => s.id && s.id !== editedId && s.kind !== 'local')
    .map((s) => ({ id: s.id, label: `${s.name || s.host} (${s.user}@${s.host})` }));
}

export interface Preset {
  command: string;
  label: MessageKey;
  help: MessageKey;
  shownFor: 'both' | 'ssh' | 'local';
}

const preset = (command: string, id: string, shownFor: Preset['shownFor']): Preset => ({
  command,
  label: `preset.${id}T` as MessageKey,
  help: `preset.${id}H` as MessageKey,
  shownFor,
});

export const PRESETS: readonly Preset[] = [
  preset('claude', 'claude', 'both'),
  preset('claude --continue', 'claudeCont', 'both'),
  preset('tmux new -A -s main claude', 'tmuxClaude', 'ssh'),
  preset('tmux new -A -s main', 'tmux', 'ssh'),
  preset('tmux new -A -s mywork -c ~/myproject', 'tmuxDir', 'ssh'),
  preset('tmux new -A -s mywork -c ~/myproject claude', 'tmuxDirClaude', 'ssh'),
  preset('codex', 'codex', 'both'),
  preset('codex --full-auto', 'codexFull', 'both'),
  preset('codex resume --last', 'codexResume', 'both'),
  preset('claude --dangerously-skip-permissions', 'claudeYolo', 'both'),
  preset('gemini', 'gemini', 'both'),
  preset('aider', 'aider', 'both'),
  preset('htop', 'htop', 'ssh'),
  // There is no WSL on this platform: its preset is never offered.
];

export function presetsFor(kind: Server['kind']): Preset[] {
  return PRESETS.filter((p) => p.shownFor === 'both' || p.shownFor === kind);
}

const MENU_GAP_PX = 4;
const MENU_MARGIN_PX = 8;
const MENU_PREFER_BELOW_PX = 280;
const MENU_MIN_PX = 120;
const MENU_MAX_PX = 320;

export interface MenuBox {
  left: number;
  width: number;
  maxHeight: number;
  /** Set when the menu opens below the row. */
  top?: number;
  /** Set when it opens above: its distance from the window's bottom edge. */
  bottom?: number;
}

/** Where the preset menu opens, from the input row's box and the window's height. */
export function presetMenuBox(row: { top: number; bottom: number; left: number; width: number }, windowHeight: number): MenuBox {
  const below = windowHeight - row.bottom - MENU_MARGIN_PX;
  const above = row.top - MENU_MARGIN_PX;
  const down = below >= MENU_PREFER_BELOW_PX || below >= above;
  const maxHeight = Math.min(MENU_MAX_PX, Math.max(MENU_MIN_PX, down ? below : above));
  const box: MenuBox = { left: row.left, width: row.width, maxHeight };
  if (down) box.top = row.bottom + MENU_GAP_PX;
  else box.bottom = windowHeight - row.top + MENU_GAP_PX;
  return box;
}
