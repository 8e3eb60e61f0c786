import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AgentTracker, atRest, decideState, trackKeystroke } from '../../src/agents/tracker';
import { TICK_MS } from '../../src/agents/tracking';
import { makeTracking, pane, tab } from './harness';

const T0 = 10_000_000;
// Signs of an agent running in the pane, and of the shell back after it.
const running = { agentOnAt: T0 - 20_000 };
const quit = { agentOnAt: T0 - 20_000, agentOffAt: T0 - 10_000 };

describe('the state decided by the tick', () => {
  const tracker = (over: Partial<AgentTracker>) => Object.assign(new AgentTracker(), over);
  it.each([
    ['hook working, quiet 121 s: stalled', { hookState: 'working', hookTime: T0, lastActivity: T0 }, T0 + 121_000, 0, 'stalled'],
    ['hook working, quiet 119 s: working', { hookState: 'working', hookTime: T0, lastActivity: T0 }, T0 + 119_000, 0, 'working'],
    ['hook waiting', { hookState: 'waiting', hookTime: T0 }, T0 + 5000, 0, 'waiting'],
    ['hook done outweighs a prompt on screen', { hookState: 'done', hookTime: T0, promptSeen: true }, T0 + 5000, 0, 'done'],
    ['a hook older than 10 minutes is no longer trusted', { hookState: 'waiting', hookTime: T0, seenAgent: true }, T0 + 600_000, 0, 'idle'],
    ['the shell back after the hook said done', { ...quit, hookState: 'done', hookTime: T0 - 15_000, seenAgent: true }, T0, T0 - 16_000, 'idle'],
    ['a prompt on screen', { promptSeen: true }, T0, 0, 'waiting'],
    ['activity 3.9 s ago', { lastActivity: T0 }, T0 + 3900, 0, 'working'],
    ['a question drawn after the last hook message outweighs it', { hookState: 'working', hookTime: T0, promptSeen: true, promptAt: T0 + 1 }, T0 + 5000, 0, 'waiting'],
    ['a question drawn before the last hook message does not', { hookState: 'done', hookTime: T0, promptSeen: true, promptAt: T0 - 1 }, T0 + 5000, 0, 'done'],
    ['interface quiet 8 s after a cue that followed the submit', { ...running, seenTui: true, seenAgent: true, lastActivity: T0, lastCue: T0 }, T0 + 8000, T0 - 1, 'done'],
    ['the same 7.9 s after', { ...running, seenTui: true, lastActivity: T0, lastCue: T0 }, T0 + 7900, T0 - 1, 'working'],
    ['no sign of the prompt yet, 29.9 s after it', { ...running, seenTui: true, seenAgent: true, lastActivity: T0, lastCue: T0 }, T0 + 30_000, T0 + 101, 'working'],
    ['the first prompt, the agent known from its process alone', { ...running, lastActivity: T0 }, T0 + 9000, T0, 'working'],
    ['no sign of the prompt 30 s after it', { ...running, seenTui: true, seenAgent: true, lastActivity: T0, lastCue: T0 }, T0 + 30_001, T0 + 1, 'idle'],
    ['nothing submitted', { ...running, seenTui: true, seenAgent: true, lastActivity: T0, lastCue: T0 }, T0 + 8000, 0, 'idle'],
    ['the shell is back: no agent to be done', { ...quit, seenTui: true, seenAgent: true, lastActivity: T0, lastCue: T0 }, T0 + 8000, T0 - 1, 'idle'],
    ['an agent started again, its prompt given before the shell came back', { agentOffAt: T0 - 3, agentOnAt: T0 - 2, seenTui: true, lastActivity: T0, lastCue: T0 }, T0 + 8000, T0 - 4, 'idle'],
    ['an agent silent for 121 s', { ...running, seenAgent: true, lastActivity: T0 }, T0 + 121_000, 0, 'stalled'],
    ['the shell back after an agent is no stall', { ...quit, seenAgent: true, lastActivity: T0 }, T0 + 121_000, 0, 'idle'],
    ['no agent ever seen never stalls', { lastActivity: T0 }, T0 + 500_000, 0, 'idle'],
  ] as const)('%s', (_name, over, now, submit, expected) => {
    expect(decideState(tracker(over as Partial<AgentTracker>), now, submit)).toBe(expected);
  });
});

describe('a pane at rest, whose tick can change nothing until new output, input or a hook', () => {
  const tracker = (over: Partial<AgentTracker>) => Object.assign(new AgentTracker(), over);
  it.each([
    ['a shell that printed nothing an agent would', {}, T0, true],
    ['activity 4 s ago has passed', { lastActivity: T0 - 4000 }, T0, true],
    ['activity 3.9 s ago still turns working', { lastActivity: T0 - 3900 }, T0, false],
    ['an agent seen may stall later', { seenAgent: true, lastActivity: T0 - 10_000 }, T0, false],
    ['an agent interface seen may turn done later', { seenTui: true }, T0, false],
    ['a prompt on screen waits, with reminders', { promptSeen: true }, T0, false],
    ['a state other than idle', { current: 'done' }, T0, false],
  ] as const)('%s', (_name, over, now, expected) => {
    expect(atRest(tracker(over as Partial<AgentTracker>), now)).toBe(expected);
  });
});

describe('what typed input makes of an agent\'s work', () => {
  const asked = { ...running, seenTui: true, promptSeen: true };
  const input = { rows: ['\u276f ', '  ? for shortcuts'], cursorRow: 0 };
  it.each([
    ['a key of a prompt being typed', { ...running, seenTui: true, submittedAt: T0 - 9000 }, 'x', null, false, 0],
    ['the Enter that submits it', { ...running, seenTui: true }, '\r', input, true, T0],
    ['the Enter of the first prompt, before the agent showed any sign of work', running, '\r', input, true, T0],
    ['an Enter once the question the last look saw is no longer drawn', { ...running, promptSeen: true }, '\r', input, true, T0],
    ['an Enter answering a question about a prompt', { ...asked, submittedAt: T0 - 9000 }, '\r', null, false, T0],
    ['an Enter answering a question before any prompt', asked, '\r', null, false, 0],
    ['an arrow key choosing an answer', { ...asked, submittedAt: T0 - 9000 }, '\x1b[B', null, false, 0],
    ['an Enter in the shell after the agent left', { ...quit, seenTui: true, submittedAt: T0 - 15_000 }, '\r', null, false, 0],
  ] as const)('%s', (_name, over, data, screen, submits, activity) => {
    const t = Object.assign(new AgentTracker(), over);
    expect(trackKeystroke(t, data, T0, screen ? { rows: [...screen.rows], cursorRow: screen.cursorRow } : null)).toBe(submits);
    expect(t.lastActivity).toBe(activity);
  });
});

describe('agent tracking in the page', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(T0);
  });
  afterEach(() => vi.useRealTimers());

  it('a prompt line on screen turns the pane waiting with the question, and notifies once', () => {
    const h = makeTracking([tab('t', pane({ sawAgent: true }))]);
    h.setScreen('Edit app.ts\n Do you want to proceed?\n ❯ 1. Yes\n   2. No');
    h.output('Do you want to proceed?\r\n❯ 1. Yes\r\n  2. No\r\n');
    vi.advanceTimersByTime(TICK_MS);
    expect(h.paneNow()).toMatchObject({ agentState: 'waiting', agentLastLine: 'Do you want to proceed?' });
    expect(h.notifications.notifyAgent).toHaveBeenCalledWith('Waiting for input', 'web — Do you want to proceed?', 'wait-p1');
    vi.advanceTimersByTime(TICK_MS * 3);
    expect(h.notifications.notifyAgent).toHaveBeenCalledTimes(1);
  });

  it('an agent that worked after the submit turns done 8 s after its last cue and gets its queued prompt once', () => {
    const h = makeTracking([tab('t', pane({ queuedPrompt: 'next task' }))]);
    h.output('\u2736 Thinking…');
    h.tracking.feed.keystroke('t', 'p1', 'fix it\r');
    h.submit();
    vi.advanceTimersByTime(500);
    h.output('\u2737 Working (esc to interrupt)');
    // The agent finished at once: its status line is gone from the screen.
    h.setScreen('\u276f ');
    vi.advanceTimersByTime(TICK_MS * 4);
    expect(h.paneNow().agentState).toBe('working');
    vi.advanceTimersByTime(TICK_MS * 2);
    expect(h.paneNow().agentState).toBe('done');
    expect(Date.now() - (T0 + 500)).toBeLessThan(8000 + TICK_MS);
    expect(h.prompts).toEqual([['s1', 'next task']]);
    expect(h.paneNow().queuedPrompt).toBeUndefined();
    expect(h.notifications.notifyAgent).toHaveBeenCalledWith('Task complete', 'web', 'done-p1');
    vi.advanceTimersByTime(TICK_MS * 10);
    expect(h.prompts).toHaveLength(1);
  });

  it('a queued prompt is not typed into a local pane where no agent program runs', () => {
    const h = makeTracking([tab('t', pane({ kind: 'local', queuedPrompt: 'rm -rf build' }))]);
    h.tracking.feed.hookMessage('t', 'p1', { state: 'done' });
    vi.advanceTimersByTime(TICK_MS);
    expect(h.paneNow().agentState).toBe('done');
    expect(h.prompts).toEqual([]);
    expect(h.sent()).toEqual([]);
    expect(h.paneNow().queuedPrompt).toBe('rm -rf build');
    expect(h.store.getState().toastMsg).toBe('rm -rf build');
  });

  it('the queued prompt goes to a local pane once its agent program is known', () => {
    const h = makeTracking([tab('t', pane({ kind: 'local', queuedPrompt: 'go on', agentProc: 'claude' }))]);
    h.tracking.feed.hookMessage('t', 'p1', { state: 'done' });
    vi.advanceTimersByTime(TICK_MS);
    expect(h.prompts).toEqual([['s1', 'go on']]);
  });

  it('a hook reporting work, then 121 s of silence, stalls the pane', () => {
    const h = makeTracking([tab('t', pane())]);
    h.tracking.feed.hookMessage('t', 'p1', { state: 'working' });
    vi.advanceTimersByTime(TICK_MS);
    expect(h.paneNow()).toMatchObject({ agentState: 'working', sawAgent: true });
    vi.advanceTimersByTime(120_000);
    expect(h.paneNow().agentState).toBe('stalled');
    expect(h.notifications.notifyAgent).toHaveBeenCalledWith('Stalled (2min+ silent)', 'web', 'stall-p1');
  });

  it('with the hook working, a question drawn after its last message waits until the hook speaks again', () => {
    const h = makeTracking([tab('t', pane())]);
    h.tracking.feed.hookMessage('t', 'p1', { state: 'working' });
    vi.advanceTimersByTime(TICK_MS);
    expect(h.paneNow().agentState).toBe('working');
    // Only the changed cells arrive: the stream alone holds no question.
    h.setScreen(' Do you want to proceed?\n \u276f 1. Yes\n   2. No');
    h.output('\x1b[5;2H\u276f');
    vi.advanceTimersByTime(TICK_MS);
    expect(h.paneNow()).toMatchObject({ agentState: 'waiting', agentLastLine: 'Do you want to proceed?' });
    h.tracking.feed.hookMessage('t', 'p1', { state: 'waiting' });
    vi.advanceTimersByTime(TICK_MS);
    expect(h.paneNow().agentState).toBe('waiting');
    expect(h.tracking.feed.keystroke('t', 'p1', '\r')).toBe(false);
    h.tracking.feed.hookMessage('t', 'p1', { state: 'working' });
    vi.advanceTimersByTime(TICK_MS);
    expect(h.paneNow().agentState).toBe('working');
  });

  it('a shell prompt after the agent ended: what runs there next is never done', () => {
    const h = makeTracking([tab('t', pane())]);
    h.output('\u2736 Thinking\u2026');
    expect(h.tracking.feed.keystroke('t', 'p1', 'fix it\r')).toBe(true);
    h.submit();
    h.output('\u2737 Working (esc to interrupt)');
    h.setScreen('Resume this session with:\nclaude --resume 6f3\n$ ');
    h.tracking.feed.shellPrompt('t', 'p1');
    expect(h.tracking.feed.keystroke('t', 'p1', 'npm install\r')).toBe(false);
    h.output('\u280b installing');
    vi.advanceTimersByTime(TICK_MS * 8);
    expect(h.paneNow().agentState).toBe('idle');
  });

  it('a submitted prompt turns a done agent working at once, before it draws anything', () => {
    const h = makeTracking([tab('t', pane({ kind: 'local', agentProc: 'claude', sawAgent: true }))]);
    h.output('\u2736 Thinking\u2026');
    h.tracking.feed.keystroke('t', 'p1', 'fix it\r');
    h.submit();
    h.setScreen('\u276f ');
    vi.advanceTimersByTime(TICK_MS * 7);
    expect(h.paneNow().agentState).toBe('done');
    h.tracking.feed.keystroke('t', 'p1', 'and now this');
    expect(h.paneNow().agentState).toBe('done');
    expect(h.tracking.feed.keystroke('t', 'p1', '\r')).toBe(true);
    expect(h.paneNow().agentState).toBe('working');
  });

  it('a hook message moves the state at once: a tool run shorter than a beat shows', () => {
    const h = makeTracking([tab('t', pane())]);
    h.tracking.feed.hookMessage('t', 'p1', { state: 'waiting' });
    expect(h.paneNow().agentState).toBe('waiting');
    h.tracking.feed.keystroke('t', 'p1', '\r');
    h.tracking.feed.hookMessage('t', 'p1', { state: 'working' });
    expect(h.paneNow().agentState).toBe('working');
    vi.advanceTimersByTime(300);
    h.tracking.feed.hookMessage('t', 'p1', { state: 'done' });
    expect(h.paneNow().agentState).toBe('done');
  });

  it.each([
    ['it prints how to resume', (h: ReturnType<typeof makeTracking>) => h.output('\r\nTo continue this session, run codex resume 019b\r\n')],
    ['the shell shows its prompt', (h: ReturnType<typeof makeTracking>) => h.tracking.feed.shellPrompt('t', 'p1')],
    ['its process is gone', (h: ReturnType<typeof makeTracking>) => h.store.getState().setPane('t', 'p1', { agentProc: undefined })],
  ])('a done agent that leaves is done no more at once: %s', (_name, leave) => {
    const h = makeTracking([tab('t', pane({ kind: 'local', agentProc: 'codex', sawAgent: true }))]);
    h.output('\u2736 Thinking\u2026');
    expect(h.tracking.feed.keystroke('t', 'p1', 'fix it\r')).toBe(true);
    h.submit();
    h.output('\u2737 Working (esc to interrupt)');
    h.setScreen('\u276f ');
    vi.advanceTimersByTime(TICK_MS * 7);
    expect(h.paneNow().agentState).toBe('done');
    leave(h);
    expect(h.paneNow().agentState).toBe('idle');
  });

  it('a typed answer clears the hook\'s waiting; the other rules decide until the hook speaks again', () => {
    const h = makeTracking([tab('t', pane())]);
    h.tracking.feed.hookMessage('t', 'p1', { state: 'waiting' });
    vi.advanceTimersByTime(TICK_MS);
    expect(h.paneNow().agentState).toBe('waiting');
    h.tracking.feed.keystroke('t', 'p1', 'y');
    vi.advanceTimersByTime(TICK_MS);
    expect(h.paneNow().agentState).toBe('idle');
  });

  it('a quick reply turns a waiting pane working at once and types the key', () => {
    const h = makeTracking([tab('t', pane())]);
    h.output('Continue? (y/n)');
    vi.advanceTimersByTime(TICK_MS);
    h.tracking.reply('t', 'p1', '1');
    expect(h.paneNow().agentState).toBe('working');
    expect(h.sent()).toEqual(['1']);
    // Output that leaves the answered question as it was drawn does not ask it again.
    h.output('\x1b[?25h');
    vi.advanceTimersByTime(TICK_MS);
    expect(h.paneNow().agentState).toBe('working');
  });

  it('a read-only pane takes no reply', () => {
    const h = makeTracking([tab('t', pane({ readOnly: true }))]);
    h.tracking.reply('t', 'p1', '\r');
    expect(h.sent()).toEqual([]);
  });

  it('leaving the connected status forgets the coordination record once', () => {
    const h = makeTracking([tab('t', pane())]);
    vi.advanceTimersByTime(TICK_MS);
    h.store.getState().setPane('t', 'p1', { status: 'closed' });
    vi.advanceTimersByTime(TICK_MS * 3);
    expect(h.named('coord_forget').map((c) => c.args)).toEqual([{ sessionId: 's1' }]);
    expect(h.forgotten).toEqual(['s1']);
  });

  it('turning detection off removes the state and classifies nothing', () => {
    const h = makeTracking([tab('t', pane())]);
    h.output('\u2736 esc to interrupt');
    vi.advanceTimersByTime(TICK_MS);
    expect(h.paneNow().agentState).toBe('working');
    void h.store.getState().updateSettings({ agentDetect: false });
    vi.advanceTimersByTime(TICK_MS);
    expect(h.paneNow().agentState).toBeUndefined();
    h.output('Do you want to proceed?');
    vi.advanceTimersByTime(TICK_MS * 2);
    expect(h.paneNow().agentState).toBeUndefined();
  });

  it('no notification while the pane\'s tab is active in a focused window', () => {
    const h = makeTracking([tab('t', pane({ sawAgent: true }))]);
    h.focus.window = true;
    h.output('Proceed?');
    vi.advanceTimersByTime(TICK_MS);
    expect(h.paneNow().agentState).toBe('waiting');
    expect(h.notifications.notifyAgent).not.toHaveBeenCalled();
  });

  it('webhook reminders: first after the delay, then at every repeat, only while unfocused', () => {
    const h = makeTracking([tab('t', pane({ sawAgent: true }))], { webhookUrl: ' http://127.0.0.1:9/hook ', webhookDelayMin: 5, webhookRepeatMin: 10 });
    h.output('Proceed?');
    vi.advanceTimersByTime(5 * 60_000 - TICK_MS);
    expect(h.notifications.queueWebhook).not.toHaveBeenCalled();
    vi.advanceTimersByTime(TICK_MS * 2);
    expect(h.notifications.queueWebhook).toHaveBeenCalledWith('http://127.0.0.1:9/hook', '[Quorvane] web — Waiting for input');
    vi.advanceTimersByTime(10 * 60_000 + TICK_MS);
    expect(h.notifications.queueWebhook).toHaveBeenCalledTimes(2);
    h.focus.window = true;
    vi.advanceTimersByTime(10 * 60_000 + TICK_MS);
    expect(h.notifications.queueWebhook).toHaveBeenCalledTimes(2);
  });

  it('without a repeat one waiting spell gets one webhook reminder however long it lasts, and a new spell its own', () => {
    const h = makeTracking([tab('t', pane({ sawAgent: true }))], { webhookUrl: 'http://127.0.0.1:9/hook', webhookDelayMin: 0, webhookRepeatMin: 0 });
    h.output('Proceed?');
    vi.advanceTimersByTime(TICK_MS);
    // The prompt drawn again, as a redraw brings it, is still the same spell.
    h.output('Proceed?');
    vi.advanceTimersByTime(20 * TICK_MS);
    expect(h.notifications.queueWebhook).toHaveBeenCalledTimes(1);
    // Answered, then asked again: a spell of its own.
    h.tracking.feed.keystroke('t', 'p1', '1');
    vi.advanceTimersByTime(TICK_MS);
    h.output('Proceed?');
    vi.advanceTimersByTime(TICK_MS);
    expect(h.notifications.queueWebhook).toHaveBeenCalledTimes(2);
  });

  it('a hook message with a session records it once a minute, drops the old offer and names the tab', () => {
    const offer = { sessionId: 'old-session-1', cwd: '/old', at: 1 };
    const h = makeTracking([tab('t', pane({ resumeOffer: offer }), 'Local')]);
    const msg = { state: 'working' as const, sessionId: 'abcdef-123', cwd: '/home/me/proj/' };
    h.tracking.feed.hookMessage('t', 'p1', msg);
    expect(h.paneNow()).toMatchObject({ agentSession: { sessionId: 'abcdef-123', cwd: '/home/me/proj/', at: T0 } });
    expect(h.paneNow().resumeOffer).toBeUndefined();
    expect(h.store.getState().tabs[0].title).toBe('proj');
    vi.advanceTimersByTime(59_000);
    h.tracking.feed.hookMessage('t', 'p1', msg);
    expect(h.paneNow().agentSession?.at).toBe(T0);
    vi.advanceTimersByTime(1000);
    h.tracking.feed.hookMessage('t', 'p1', { state: 'done', sessionId: 'abcdef-123' });
    expect(h.paneNow().agentSession).toEqual({ sessionId: 'abcdef-123', cwd: '/home/me/proj/', at: T0 + 60_000 });
  });

  it('auto-resume types the resume command once the pane is connected', () => {
    const offer = { sessionId: 'abcdef-123', cwd: "/w/it's", at: 1 };
    const h = makeTracking([tab('t', pane({ status: 'connecting', resumeOffer: offer }))]);
    h.store.getState().requestResume('t', 'p1', true);
    expect(h.sent()).toEqual([]);
    h.store.getState().setPane('t', 'p1', { status: 'connected' });
    expect(h.sent()).toEqual(["cd '/w/it'\\''s' && claude --resume abcdef-123\n"]);
    expect(h.paneNow().resumeOffer).toBeUndefined();
    expect(h.paneNow().autoResume).toBeUndefined();
  });

  it('ten panes are ticked by one timer, each decided on every beat, and no timer is left once they go', () => {
    const tabs = Array.from({ length: 10 }, (_, i) => tab(`t${i}`, pane({ id: `p${i}`, sessionId: `s${i}`, sawAgent: true })));
    const h = makeTracking(tabs);
    const timers = vi.getTimerCount();
    h.output('esc to interrupt', 't7', 'p7');
    vi.advanceTimersByTime(TICK_MS);
    expect(h.paneNow('p7').agentState).toBe('working');
    expect(h.paneNow('p2').agentState).toBeUndefined();
    h.store.setState({ tabs: [] });
    expect(vi.getTimerCount()).toBe(timers - 1);
  });

  it('the beat stops once every pane rests, and output, a hook or a change of the pane wakes it in time', () => {
    const h = makeTracking([tab('t', pane({ sawAgent: true }))]);
    vi.advanceTimersByTime(TICK_MS);
    expect(vi.getTimerCount()).toBe(0);
    vi.advanceTimersByTime(60_000);
    h.setScreen('Do you want to proceed?\n ❯ 1. Yes');
    h.output('Do you want to proceed?\r\n❯ 1. Yes\r\n');
    expect(vi.getTimerCount()).toBe(1);
    vi.advanceTimersByTime(TICK_MS);
    expect(h.paneNow().agentState).toBe('waiting');

    const quiet = makeTracking([tab('t', pane())]);
    vi.advanceTimersByTime(TICK_MS * 2);
    quiet.tracking.feed.hookMessage('t', 'p1', { state: 'working' });
    vi.advanceTimersByTime(TICK_MS);
    expect(quiet.paneNow().agentState).toBe('working');

    const closing = makeTracking([tab('t', pane())]);
    vi.advanceTimersByTime(TICK_MS * 2);
    closing.store.getState().setPane('t', 'p1', { status: 'closed' });
    vi.advanceTimersByTime(TICK_MS);
    expect(closing.named('coord_forget').map((c) => c.args)).toEqual([{ sessionId: 's1' }]);
  });

  it('a pane without a session keeps its offer', () => {
    const h = makeTracking([tab('t', pane({ sessionId: undefined, startupOffer: { cwd: '', cmd: 'npm run dev' } }))]);
    h.tracking.runOffer('t', 'p1', 'startup');
    expect(h.sent()).toEqual([]);
    expect(h.paneNow().startupOffer).toEqual({ cwd: '', cmd: 'npm run dev' });
  });
});
