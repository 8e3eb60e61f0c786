import { describe, expect, it } from 'vitest';
import { worktreeAddCommand, worktreeRemoveCommand } from '../../src/worktree/commands';

describe('worktree add command', () => {
  it.each([
    ['/home/me/app', 'feat/login', '/home/me/app-worktrees/feat-login'],
    ['/home/me/app///', 'fix', '/home/me/app-worktrees/fix'],
    ['D:\\src\\app', 'fix-1', 'D:\\src\\app-worktrees\\fix-1'],
    ['app', 'x', 'app/app-worktrees/x'],
    ['/app', 'x', '/app/app-worktrees/x'],
    ['/', 'x', '/repo-worktrees/x'],
    ['/home/me/app', '/##/', '/home/me/app-worktrees/----'],
    ['/home/me/app', '', '/home/me/app-worktrees/agent'],
  ])('%s on branch %s goes to %s', (repo, branch, wt) => {
    expect(worktreeAddCommand(repo, branch, 'claude').wt).toBe(wt);
  });

  it('quotes every path and the branch, and leaves the agent command as typed', () => {
    expect(worktreeAddCommand('/home/me/app', 'feat/login', 'codex --full-auto').cmd).toBe(
      "mkdir -p '/home/me/app-worktrees' && git -C '/home/me/app' worktree add -b 'feat/login' " +
        "'/home/me/app-worktrees/feat-login' && cd '/home/me/app-worktrees/feat-login' && codex --full-auto",
    );
    expect(worktreeAddCommand("D:\\it's", 'a', 'claude').cmd).toContain("git -C 'D:\\it'\\''s' worktree add");
  });
});

describe('worktree remove command', () => {
  it.each([
    ['keep', "git -C '/r' worktree remove '/w'"],
    ['discard', "git -C '/r' worktree remove '/w' --force"],
    ['branch', "git -C '/r' worktree remove '/w' --force && git -C '/r' branch -D 'b x'"],
    ['merge', "git -C '/r' merge --ff-only 'b x' && git -C '/r' worktree remove '/w' && git -C '/r' branch -d 'b x'"],
  ] as const)('mode %s', (mode, cmd) => {
    expect(worktreeRemoveCommand('/r', '/w', 'b x', mode)).toBe(cmd);
  });
});
