import { describe, expect, it, vi } from 'vitest';
import type { Pane, Snippet } from '../../src/model';
import { agentCommand, runSnippet, snippetsForPane, type RunEnv } from '../../src/snippets/run';

const pane = (p: Partial<Pane> = {}): Pane => ({
  id: 'p1',
  kind: 'local',
  title: 'work',
  status: 'connected',
  sessionId: 's1',
  ...p,
});

function env(answers: (string | null)[] = [], localShell = '/bin/bash') {
  const sent: string[] = [];
  const prompts: string[] = [];
  const asked: string[] = [];
  const e: RunEnv = {
    ask: async (message) => {
      asked.push(message);
      return answers.shift() ?? null;
    },
    defaultQuestion: 'Enter a value',
    localShell,
    send: async (_id, text) => {
      sent.push(text);
    },
    sendPrompt: async (_id, text) => {
      prompts.push(text);
    },
  };
  return { e, sent, prompts, asked };
}

const term = (body: string, sendEnter = true): Snippet => ({ id: 'x', name: 'x', body, sendEnter, kind: 'term' });

describe('runSnippet', () => {
  it('asks {{?Branch}} and {{?branch}} once and puts the answer in every place', async () => {
    const { e, sent, asked } = env(['main']);
    const r = await runSnippet(pane(), term('git checkout {{?Branch}} && git log {{? branch }} && echo {{?Branch}}'), e);
    expect(r).toBe('sent');
    expect(asked).toEqual(['Branch']);
    expect(sent).toEqual(['git checkout main && git log main && echo main\n']);
  });

  it('a cancelled question sends nothing', async () => {
    const { e, sent } = env([null]);
    expect(await runSnippet(pane(), term('echo {{?Name}}'), e)).toBe('cancelled');
    expect(sent).toEqual([]);
  });

  it('an empty question asks the default text', async () => {
    const { e, asked } = env(['1']);
    await runSnippet(pane(), term('echo {{?}}'), e);
    expect(asked).toEqual(['Enter a value']);
  });

  it.each([
    {
      name: 'cwd with a space is quoted for a posix shell',
      p: pane({ cwd: '/home/me/my proj' }),
      body: 'cd {{cwd}} && ls',
      want: "cd '/home/me/my proj' && ls\n",
    },
    {
      name: 'folder name trying to end the command',
      p: pane({ cwd: "/tmp/x'; rm -rf ~; '\n" }),
      body: 'cd {{ cwd }}',
      want: "cd '/tmp/x'\\''; rm -rf ~; '\\'''\n",
    },
    {
      name: 'launch folder when no current one; host, user and name',
      p: pane({ kind: 'ssh', launchCwd: '/srv', host: 'db1', user: 'ops', title: 'prod' }),
      body: '{{cwd}} {{host}} {{user}} {{name}}',
      want: "'/srv' 'db1' 'ops' 'prod'\n",
    },
    {
      name: 'a value that looks like a placeholder stays as it is',
      p: pane({ title: '{{?x}}{{cwd}}' }),
      body: 'echo {{name}}',
      want: "echo '{{?x}}{{cwd}}'\n",
    },
    {
      name: 'control characters are dropped from pane values',
      p: pane({ host: 'h\u001b]0;x\u0007ost', kind: 'ssh' }),
      body: 'ssh {{host}}',
      want: "ssh 'h]0;xost'\n",
    },
  ])('$name', async ({ p, body, want }) => {
    const { e, sent } = env();
    await runSnippet(p, term(body), e);
    expect(sent).toEqual([want]);
  });

  it('answers the user types are inserted as typed', async () => {
    const { e, sent } = env(["it's $x"]);
    await runSnippet(pane(), term('git commit -m "{{?Message}}"', false), e);
    expect(sent).toEqual(['git commit -m "it\'s $x"']);
  });

  it('a local pane running pwsh quotes for PowerShell', async () => {
    const { e, sent } = env([], '/usr/bin/pwsh');
    await runSnippet(pane({ cwd: "/home/o'neil" }), term('cd {{cwd}}'), e);
    expect(sent).toEqual(["cd '/home/o''neil'\n"]);
  });

  it.each([
    { name: 'posix local shell', p: pane(), shell: '/bin/zsh', want: "claude 'fix it'\\''s tests now'\n" },
    { name: 'ssh pane', p: pane({ kind: 'ssh' }), shell: '/usr/bin/pwsh', want: "claude 'fix it'\\''s tests now'\n" },
    { name: 'local pwsh', p: pane(), shell: 'pwsh', want: "claude 'fix it''s tests now'\n" },
  ])('an agent prompt with no agent seen starts it: $name', async ({ p, shell, want }) => {
    const { e, sent, prompts } = env([], shell);
    await runSnippet(p, { id: 'a', name: 'a', body: "  fix it's\n   tests \r\n now ", kind: 'agent' }, e);
    expect(sent).toEqual([want]);
    expect(prompts).toEqual([]);
  });

  it('an agent that is waiting gets the prompt typed into it', async () => {
    const { e, sent, prompts } = env();
    await runSnippet(pane({ sawAgent: true, agentState: 'waiting' }), { id: 'a', name: 'a', body: 'go\non', kind: 'codex' }, e);
    expect(prompts).toEqual(['go on']);
    expect(sent).toEqual([]);
  });

  it.each([
    { name: 'no pane', p: null },
    { name: 'no session', p: pane({ sessionId: undefined }) },
    { name: 'not connected', p: pane({ status: 'connecting' }) },
  ])('$name: nothing is sent', async ({ p }) => {
    const { e, sent, asked } = env(['x']);
    expect(await runSnippet(p, term('echo {{?Q}}'), e)).toBe('no-session');
    expect(sent).toEqual([]);
    expect(asked).toEqual([]);
  });

  it('a failing send still counts as sent', async () => {
    const { e } = env();
    e.send = vi.fn(() => Promise.reject(new Error('session closed')));
    expect(await runSnippet(pane(), term('ls'), e)).toBe('sent');
  });
});

describe('agentCommand', () => {
  it.each([
    { s: { id: '', name: '', body: "a\n b's", kind: 'gemini' }, style: 'posix', want: "gemini 'a b'\\''s'" },
    { s: { id: '', name: '', body: "a\n b's", kind: 'agent' }, style: 'powershell', want: "claude 'a b''s'" },
    { s: { id: '', name: '', body: 'ls {{cwd}}\n' }, style: 'posix', want: 'ls {{cwd}}\n' },
  ] as const)('$s.kind $style', ({ s, style, want }) => {
    expect(agentCommand(s as Snippet, style)).toBe(want);
  });
});

describe('snippetsForPane', () => {
  const list: Snippet[] = [
    { id: 'any', name: '', body: '' },
    { id: 'local', name: '', body: '', host: 'local' },
    { id: 'srv', name: '', body: '', host: 'srv1' },
    { id: 'proj', name: '', body: '', cwd: '/home/me/proj/' },
    { id: 'coord', name: '', body: '', coordOnly: true },
  ];
  const ids = (p: Pane | null, coord = false) => snippetsForPane(list, p, coord).map((s) => s.id);
  it.each([
    { name: 'local pane under the folder', p: pane({ cwd: '/home/me/proj/src' }), want: ['any', 'local', 'proj'] },
    { name: 'plain prefix also matches a sibling', p: pane({ cwd: '/home/me/project2' }), want: ['any', 'local', 'proj'] },
    { name: 'case and backslashes ignored', p: pane({ launchCwd: '\\HOME\\Me\\Proj' }), want: ['any', 'local', 'proj'] },
    { name: 'ssh pane of srv1', p: pane({ kind: 'ssh', serverId: 'srv1', cwd: '/' }), want: ['any', 'srv'] },
    { name: 'saved local folder gives both scopes', p: pane({ serverId: 'srv1' }), want: ['any', 'local', 'srv'] },
    { name: 'no pane', p: null, want: ['any'] },
  ])('$name', ({ p, want }) => {
    expect(ids(p)).toEqual(want);
  });
  it('coordination-only snippets only with coordination on', () => {
    expect(ids(pane({ kind: 'ssh' }), true)).toEqual(['any', 'coord']);
  });
});
