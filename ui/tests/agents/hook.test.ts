// The hook script and its installer run in real shells: sh for the install text, `script` for a
// terminal the hook can write its escape sequence to, python3 for the settings program.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { agentHookScript } from '../../src/agents';

vi.setConfig({ testTimeout: 30_000 });

let home: string;
const settingsPath = () => join(home, '.claude', 'settings.json');
// The system's own tools, as on a remote host.
const env = () => ({ PATH: '/usr/bin:/bin', HOME: home });

function runInShell(text: string) {
  return spawnSync('sh', [], { input: text, env: env(), encoding: 'utf8' });
}

const readSettings = () => JSON.parse(readFileSync(settingsPath(), 'utf8'));
const ourGroups = (settings: { hooks?: Record<string, { hooks: { command: string }[] }[]> }) =>
  Object.entries(settings.hooks ?? {}).flatMap(([event, groups]) =>
    groups.filter((g) => g.hooks.some((h) => h.command.includes('.quorvane/agent-hook'))).map(() => event),
  );

beforeEach(() => {
  home = mkdtempSync(join(tmpdir(), 'quorvane-hook-'));
});

describe('agent-state hook installer', () => {
  it('installs once however often it runs, and keeps the user\'s own hooks', () => {
    mkdirSync(join(home, '.claude'));
    const own = { type: 'command', command: 'notify-send done' };
    writeFileSync(settingsPath(), JSON.stringify({ model: 'opus', hooks: { Stop: [{ hooks: [own] }] } }));
    for (let i = 0; i < 2; i++) {
      const r = runInShell(agentHookScript(false));
      expect(r.status, r.stderr).toBe(0);
      expect(r.stdout).toContain(`[Quorvane] hooks installed: ${settingsPath()}`);
    }
    const settings = readSettings();
    expect(ourGroups(settings).sort()).toEqual(['Notification', 'PostToolUse', 'PreToolUse', 'Stop', 'UserPromptSubmit']);
    expect(settings.model).toBe('opus');
    expect(settings.hooks.Stop[0]).toEqual({ hooks: [own] });
    expect(settings.hooks.PreToolUse[0].matcher).toBe('*');
    expect(settings.hooks.Notification[0].matcher).toBeUndefined();
    expect(settings.hooks.UserPromptSubmit[0].hooks[0]).toMatchObject({ type: 'command', timeout: 10 });
    const mode = execFileSync('stat', ['-c', '%a', join(home, '.quorvane', 'agent-hook.sh')], { encoding: 'utf8' });
    expect(mode.trim()).toMatch(/^7/);
  });

  it('removes only its own entries and drops what is left empty', () => {
    runInShell(agentHookScript(false));
    const s = readSettings();
    s.hooks.Stop[0].hooks.push({ type: 'command', command: 'echo mine' });
    writeFileSync(settingsPath(), JSON.stringify(s));
    const r = runInShell(agentHookScript(true));
    expect(r.stdout).toContain('[Quorvane] hooks removed:');
    expect(readSettings()).toEqual({ hooks: { Stop: [{ hooks: [{ type: 'command', command: 'echo mine' }] }] } });
    runInShell(agentHookScript(true));
    expect(readSettings().hooks.Stop).toHaveLength(1);
  });

  it('leaves a settings file it cannot read as JSON untouched', () => {
    mkdirSync(join(home, '.claude'));
    writeFileSync(settingsPath(), '{ "hooks": ');
    const r = runInShell(agentHookScript(false));
    expect(r.stderr).toContain('left unchanged');
    expect(readFileSync(settingsPath(), 'utf8')).toBe('{ "hooks": ');
    expect(existsSync(`${settingsPath()}.quorvane.tmp`)).toBe(false);
  });

  it('registers a command that never fails, even without the script', () => {
    runInShell(agentHookScript(false));
    const command: string = readSettings().hooks.Stop[0].hooks[0].command;
    const r = spawnSync('sh', ['-c', command], { input: '{}', env: { ...env(), HOME: join(home, 'nowhere') }, encoding: 'utf8' });
    expect(r.status).toBe(0);
    expect(r.stdout).toBe('');
  });
});

describe('agent-state hook script', () => {
  const payload = (extra = '') =>
    `{"session_id": "0a1b2c3d-4e5f-6789-abcd-ef0123456789", "transcript_path": "/x", "cwd":"/home/me/my proj"${extra}}`;

  // Runs the installed hook on a terminal of its own and answers what reached that terminal.
  function hookOnTerminal(event: string, input: string): string {
    runInShell(agentHookScript(false));
    const file = join(home, 'payload.json');
    writeFileSync(file, input);
    const r = spawnSync('script', ['-qec', `sh "$HOME/.quorvane/agent-hook.sh" ${event} < ${file}`, '/dev/null'], {
      env: env(),
      encoding: 'utf8',
    });
    expect(r.status, r.stderr).toBe(0);
    return r.stdout;
  }

  it.each([
    ['Stop', payload(), 'done'],
    ['UserPromptSubmit', payload(), 'working'],
    ['PostToolUse', payload(), 'working'],
    ['PreToolUse', payload(', "tool_name": "Bash"'), 'working'],
    ['PreToolUse', payload(', "tool_name": "AskUserQuestion"'), 'waiting'],
    ['Notification', payload(), 'waiting'],
  ])('%s reports the state on the terminal (%#)', (event, input, state) => {
    expect(hookOnTerminal(event, input)).toBe(
      `\x1b]9999;quorvane;${state};0a1b2c3d-4e5f-6789-abcd-ef0123456789;/home/me/my proj\x07`,
    );
  });

  it('an unknown event prints nothing', () => {
    expect(hookOnTerminal('SessionStart', payload())).toBe('');
  });

  it('run without a terminal, as the agent runs it, it still reaches the terminal of the process above', () => {
    runInShell(agentHookScript(false));
    const file = join(home, 'payload.json');
    writeFileSync(file, payload());
    // The hook gets a session of its own with no terminal, and streams that are none; only the shell
    // that started it is on a terminal.
    const hook = `{ true > /dev/tty; } 2>/dev/null && echo has-a-terminal; exec sh "$HOME/.quorvane/agent-hook.sh" Stop < ${file} > /dev/null 2>&1`;
    const r = spawnSync('script', ['-qec', `setsid -w sh -c '${hook}'; echo "status $?"`, '/dev/null'], {
      env: env(),
      encoding: 'utf8',
    });
    expect(r.status, r.stderr).toBe(0);
    expect(r.stdout.replace(/\r/g, '')).toBe(
      '\x1b]9999;quorvane;done;0a1b2c3d-4e5f-6789-abcd-ef0123456789;/home/me/my proj\x07status 0\n',
    );
  });
});
