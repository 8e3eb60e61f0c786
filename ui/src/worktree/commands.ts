// The git commands the worktree dialogs type into a new tab: every path and branch quoted for a POSIX shell.
import { shellQuote } from '../snippets';

const q = (text: string): string => shellQuote(text, 'posix');

export const WORKTREE_AGENTS = ['claude', 'codex', 'gemini'] as const;

export type RemoveMode = 'keep' | 'branch' | 'discard' | 'merge';

/** Where the worktree for `branch` goes (beside the repository) and the command that makes it and starts the agent. */
export function worktreeAddCommand(repo: string, branch: string, agent: string): { wt: string; cmd: string } {
  const r = repo.replace(/[/\\]+$/, '');
  const i = Math.max(r.lastIndexOf('/'), r.lastIndexOf('\\'));
  // Without a separator, or with only a leading one, the worktrees stay inside the path itself.
  const parent = i > 0 ? r.slice(0, i) : r;
  const name = (i >= 0 ? r.slice(i + 1) : r) || 'repo';
  const sep = r.includes('\\') && !r.includes('/') ? '\\' : '/';
  const folder = branch.replace(/[^A-Za-z0-9_.-]/g, '-') || 'agent';
  const worktrees = `${parent}${sep}${name}-worktrees`;
  const wt = `${worktrees}${sep}${folder}`;
  const cmd = `mkdir -p ${q(worktrees)} && git -C ${q(r)} worktree add -b ${q(branch)} ${q(wt)} && cd ${q(wt)} && ${agent}`;
  return { wt, cmd };
}

export function worktreeRemoveCommand(repo: string, wt: string, branch: string, mode: RemoveMode): string {
  const git = `git -C ${q(repo)}`;
  const base = `${git} worktree remove ${q(wt)}`;
  switch (mode) {
    case 'keep':
      return base;
    case 'branch':
      return `${base} --force && ${git} branch -D ${q(branch)}`;
    case 'discard':
      return `${base} --force`;
    case 'merge':
      return `${git} merge --ff-only ${q(branch)} && ${base} && ${git} branch -d ${q(branch)}`;
  }
}
