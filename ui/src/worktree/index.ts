export { WORKTREE_AGENTS, worktreeAddCommand, worktreeRemoveCommand, type RemoveMode } from './commands';
export { WorktreeDialog } from './WorktreeDialog';
export { WorktreeCleanupDialog } from './WorktreeCleanupDialog';
