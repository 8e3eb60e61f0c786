// Small outline icons on a 24 × 24 grid, drawn in the current text colour.

export type IconName =
  | 'monitor'
  | 'localShell'
  | 'server'
  | 'terminal'
  | 'clock'
  | 'folder'
  | 'file'
  | 'activity'
  | 'crosshair'
  | 'external'
  | 'panelLeft'
  | 'panelLeftOpen'
  | 'panelRight'
  | 'panelRightOpen'
  | 'gear'
  | 'check'
  | 'clipboard'
  | 'warning'
  | 'lock'
  | 'unlock'
  | 'pin'
  | 'link'
  | 'splitRight'
  | 'splitDown'
  | 'maximize'
  | 'restore'
  | 'close';

const PATHS: Record<IconName, string> = {
  monitor: 'M3 4h18v12H3z M8 20h8 M12 16v4 M7 8l2.5 2L7 12 M11 12h3',
  // Four panes: local shells on this machine.
  localShell: 'M3 3h8v8H3z M13 3h8v8h-8z M3 13h8v8H3z M13 13h8v8h-8z',
  server: 'M4 4h16v7H4z M4 13h16v7H4z M8 7.5h.01 M8 16.5h.01',
  terminal: 'M3 4h18v16H3z M7 9l3 3-3 3 M12 15h5',
  clock: 'M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z M12 7v5l3 2',
  folder: 'M3 6h6l2 2h10v11H3z',
  file: 'M6 3h8l4 4v14H6z M14 3v4h4',
  activity: 'M3 12h4l3-8 4 16 3-8h4',
  crosshair: 'M12 4a8 8 0 1 0 0 16a8 8 0 1 0 0-16z M12 2v5 M12 17v5 M2 12h5 M17 12h5',
  external: 'M14 4h6v6 M20 4l-9 9 M18 14v6H4V6h6',
  panelLeft: 'M3 4h18v16H3z M9 4v16',
  panelLeftOpen: 'M3 4h18v16H3z M9 4v16 M3 4h6v16H3z',
  panelRight: 'M3 4h18v16H3z M15 4v16',
  panelRightOpen: 'M3 4h18v16H3z M15 4v16 M15 4h6v16h-6z',
  gear: 'M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6z M12 2v3 M12 19v3 M2 12h3 M19 12h3 M4.9 4.9l2.1 2.1 M17 17l2.1 2.1 M4.9 19.1L7 17 M17 7l2.1-2.1',
  check: 'M5 12.5l4.5 4.5L19 7',
  clipboard: 'M8 4h8v3H8z M6 5H5v16h14V5h-1',
  warning: 'M12 3l10 18H2z M12 10v5 M12 18h.01',
  lock: 'M5 11h14v10H5z M8 11V7a4 4 0 0 1 8 0v4 M12 15v2',
  unlock: 'M5 11h14v10H5z M8 11V7a4 4 0 0 1 7.5-2 M12 15v2',
  pin: 'M9 3h6 M10 3v6l-4 5h12l-4-5V3 M12 14v7',
  link: 'M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1 M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1',
  splitRight: 'M3 4h18v16H3z M12 4v16',
  splitDown: 'M3 4h18v16H3z M3 12h18',
  maximize: 'M4 9V4h5 M20 9V4h-5 M4 15v5h5 M20 15v5h-5',
  restore: 'M9 4v5H4 M15 4v5h5 M9 20v-5H4 M15 20v-5h5',
  close: 'M6 6l12 12 M18 6L6 18',
};

const FILLED = new Set<IconName>(['panelLeftOpen', 'panelRightOpen']);

export function Icon({ name, size }: { name: IconName; size?: number }) {
  const px = size ?? (name === 'gear' ? 13 : 14);
  const d = PATHS[name];
  const parts = d.split(' M').map((p, i) => (i === 0 ? p : `M${p}`));
  return (
    <svg width={px} height={px} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.7} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      {parts.map((p, i) => (
        <path key={i} d={p} fill={FILLED.has(name) && i === parts.length - 1 ? 'currentColor' : 'none'} />
      ))}
    </svg>
  );
}
