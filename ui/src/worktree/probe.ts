// The back end's account of a worktree's state.
export interface WorktreeProbe {
  isWorktree: boolean;
  repo: string;
  branch: string;
  modified: number;
  untracked: number;
  merged: boolean;
  /** Porcelain lines: two status letters, a space, the path. */
  status: string[];
  diff: string[];
  truncated: boolean;
}

export const PROBE_LIST_LIMIT = 200;

const texts = (v: unknown): string[] => (Array.isArray(v) ? v.map(String) : []);
const count = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function readProbe(v: unknown): WorktreeProbe {
  const o = (v ?? {}) as Record<string, unknown>;
  return {
    isWorktree: o.isWorktree === true,
    repo: String(o.repo ?? ''),
    branch: String(o.branch ?? ''),
    modified: count(o.modified),
    untracked: count(o.untracked),
    merged: o.merged === true,
    status: texts(o.status),
    diff: texts(o.diff),
    truncated: o.truncated === true,
  };
}

/** A porcelain line as its mark ("??" for untracked) and its path. */
export function statusEntry(line: string): { mark: string; path: string; untracked: boolean } {
  const mark = line.slice(0, 2).trim() || '??';
  return { mark, path: line.slice(3), untracked: line.startsWith('??') };
}
