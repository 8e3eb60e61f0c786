import type { SectionId } from './sectionList';

// Line drawings on a 24 × 24 grid, shown at 14 × 14 in the navigation.
const PATHS: Record<SectionId, string> = {
  appearance: 'M12 3a9 9 0 1 0 0 18c1 0 1.5-.8 1.5-1.5 0-1.2-1-1.5-1-2.5s.8-1.5 2-1.5H17a4 4 0 0 0 4-4c0-4.7-4-8.5-9-8.5z M7.5 11h.01 M10 7h.01 M15 7h.01',
  terminal: 'M3 4h18v16H3z M7 9l3 3-3 3 M12 15h5',
  agents: 'M12 3l2 5 5 2-5 2-2 5-2-5-5-2 5-2z M19 16l1 2 2 1-2 1-1 2-1-2-2-1 2-1z',
  coordination: 'M6 6a2 2 0 1 0 0 .01 M18 6a2 2 0 1 0 0 .01 M12 18a2 2 0 1 0 0 .01 M7.5 7.5l3.5 9 M16.5 7.5l-3.5 9 M8 6h8',
  connection: 'M4 12h5 M15 12h5 M9 8h6v8H9z M2 12h2 M20 12h2',
  startup: 'M12 3v9 M6.3 6.3a8 8 0 1 0 11.4 0',
  snippets: 'M8 6l-5 6 5 6 M16 6l5 6-5 6 M14 4l-4 16',
  shortcuts: 'M3 6h18v12H3z M7 10h.01 M11 10h.01 M15 10h.01 M8 14h8',
  guide: 'M4 4h6a2 2 0 0 1 2 2v14a2 2 0 0 0-2-2H4z M20 4h-6a2 2 0 0 0-2 2v14a2 2 0 0 1 2-2h6z',
  labs: 'M9 3h6 M10 3v6l-5 9a2 2 0 0 0 2 3h10a2 2 0 0 0 2-3l-5-9V3 M7 15h10',
  about: 'M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z M12 11v6 M12 7.5h.01',
};

export function SectionIcon({ id }: { id: SectionId }) {
  return (
    <svg width={14} height={14} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.7} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      {PATHS[id].split(' M').map((p, i) => (
        <path key={i} d={i === 0 ? p : `M${p}`} />
      ))}
    </svg>
  );
}
