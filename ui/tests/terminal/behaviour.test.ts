import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { OutputHold } from '../../src/terminal/outputHold';
import { ShellMarks, type LineMarker, type MarkView } from '../../src/terminal/marks';
import { handleFileDrop, pasteIntoPane, type PasteContext, type PasteTarget } from '../../src/terminal/pasteActions';

describe('output hold', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());
  it('holds while composing and writes in order at the end', () => {
    const out: number[] = [];
    const hold = new OutputHold((c) => out.push(c[0]));
    hold.noteComposing();
    hold.push(Uint8Array.of(1));
    hold.push(Uint8Array.of(2));
    expect(out).toEqual([]);
    hold.release();
    hold.push(Uint8Array.of(3));
    expect(out).toEqual([1, 2, 3]);
  });
  it('lets go after 500 ms or past 256 KiB', () => {
    const out: number[] = [];
    const hold = new OutputHold((c) => out.push(c.length));
    hold.noteComposing();
    hold.push(new Uint8Array(10));
    vi.advanceTimersByTime(499);
    expect(out).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(out).toEqual([10]);
    hold.noteComposing();
    hold.push(new Uint8Array(262_144));
    expect(out).toEqual([10]);
    hold.push(new Uint8Array(1));
    expect(out).toEqual([10, 262_144, 1]);
    hold.push(new Uint8Array(5));
    expect(out).toEqual([10, 262_144, 1, 5]);
  });
});

function markView(lines: string[]) {
  const state = { cursor: 0, top: 0 };
  const markers: { line: number; isDisposed: boolean; dispose(): void }[] = [];
  const markLine = (line: number) => {
    const m = { line, isDisposed: false, dispose() { this.isDisposed = true; } };
    markers.push(m);
    return m as LineMarker;
  };
  const view: MarkView = {
    markCursorLine: () => markLine(state.cursor),
    markLine,
    cursorLine: () => state.cursor,
    viewportTop: () => state.top,
    scrollToLine: (l) => (state.top = l),
    lineText: (l) => lines[l],
  };
  return { view, state, markers };
}

describe('shell marks', () => {
  it('two prompts on one line give one mark; last output is between the last two prompts', () => {
    const { view, state } = markView(['$ ls', 'a  ', 'b', '', '$ ']);
    const marks = new ShellMarks(view);
    marks.addPrompt();
    marks.addPrompt();
    state.cursor = 4;
    marks.addPrompt();
    expect(marks.lastOutput()).toBe('a\nb');
  });
  it('an output record wins over prompts', () => {
    const { view, state } = markView(['$ x', 'out1', 'out2', '$ ']);
    const marks = new ShellMarks(view);
    marks.addPrompt();
    state.cursor = 1;
    marks.outputStarted();
    state.cursor = 3;
    marks.outputEnded();
    marks.addPrompt();
    expect(marks.lastOutput()).toBe('out1\nout2');
  });
  it('one prompt gives the lines up to the cursor; none gives nothing', () => {
    const { view, state } = markView(['$ x', 'y', 'z']);
    const marks = new ShellMarks(view);
    expect(marks.lastOutput()).toBe('');
    marks.addPrompt();
    state.cursor = 2;
    expect(marks.lastOutput()).toBe('y');
  });
  it('jumps to the prompt above and below the top line', () => {
    const { view, state } = markView(new Array(50).fill('x'));
    const marks = new ShellMarks(view);
    for (const line of [5, 20, 40]) {
      state.cursor = line;
      marks.addPrompt();
    }
    state.top = 30;
    marks.jump(-1);
    expect(state.top).toBe(20);
    marks.jump(1);
    expect(state.top).toBe(40);
  });
});

function pasteCtx(clip: string, over: Partial<PasteContext> = {}) {
  const sent: string[] = [];
  const notices: [string, number | undefined][] = [];
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown>) => {
    if (cmd === 'ssh_send') sent.push(new TextDecoder().decode(Uint8Array.from(atob(args.b64 as string), (c) => c.charCodeAt(0))));
    if (cmd === 'upload_local_image') {
      if (String(args.path).includes('bad')) throw 'disk full';
      return `/home/u/.quorvane/${String(args.path).split('/').pop()}`;
    }
    return null;
  });
  const ctx: PasteContext = {
    invoke,
    host: { readClipboardText: async () => clip, writeClipboardText: async () => undefined, openAddress: async () => undefined, playNotifySound: () => undefined },
    settings: { pasteWarnMultiline: true },
    notice: (t, ms) => notices.push([t, ms]),
    confirm: vi.fn(async () => false),
    t: (key, v) => (v ? `${key}:${JSON.stringify(v)}` : key),
    ...over,
  };
  return { ctx, sent, notices, invoke };
}
const target = (over: Partial<PasteTarget> = {}): PasteTarget => ({
  sessionId: 's1', readOnly: false, kind: 'ssh', serverId: 'srv', shell: 'posix', bracketedPaste: () => true, ...over,
});

describe('paste and drop', () => {
  it('pastes with bracketed paste and CR line ends', async () => {
    const { ctx, sent } = pasteCtx('a\r\nb\n', { settings: { pasteWarnMultiline: false } });
    await pasteIntoPane(ctx, target());
    expect(sent).toEqual(['\x1b[200~a\rb\r\x1b[201~']);
  });
  it('asks before a two-line paste and stops on refusal; one line and blank lines do not ask', async () => {
    const two = pasteCtx('a\nb');
    await pasteIntoPane(two.ctx, target());
    expect(two.ctx.confirm).toHaveBeenCalledWith(2);
    expect(two.sent).toEqual([]);
    const one = pasteCtx('a\n\n');
    await pasteIntoPane(one.ctx, target({ bracketedPaste: () => false }));
    expect(one.ctx.confirm).not.toHaveBeenCalled();
    expect(one.sent).toEqual(['a\r\r']);
  });
  it.each([[{ readOnly: true }], [{ sessionId: undefined }]])('sends nothing for %j', async (over) => {
    const { ctx, invoke } = pasteCtx('x');
    await pasteIntoPane(ctx, target(over));
    expect(invoke).not.toHaveBeenCalled();
  });
  it('a failed second upload types the first path only and reports it', async () => {
    const { ctx, sent, notices } = pasteCtx('');
    await handleFileDrop(ctx, target(), ['/a/one.png', '/a/bad two.png', '/a/three.png']);
    expect(sent).toEqual(['/home/u/.quorvane/one.png ']);
    expect(notices.at(-1)).toEqual(['paste.failed:{"err":"disk full"}', 5000]);
  });
  it('local drops type every path quoted for the shell in one send', async () => {
    const { ctx, sent, notices } = pasteCtx('');
    await handleFileDrop(ctx, target({ kind: 'local', readOnly: true }), ['/x/a b.txt', '/x/c.txt']);
    expect(sent).toEqual(["'/x/a b.txt' /x/c.txt "]);
    expect(notices.at(-1)?.[0]).toBe('drop.done:{"n":2}');
  });
  it('with dropAnyFile off an SSH drop of a text file is refused', async () => {
    const { ctx, notices } = pasteCtx('', { settings: { dropAnyFile: false } });
    await handleFileDrop(ctx, target(), ['/x/notes.txt']);
    expect(notices.at(-1)?.[0]).toBe('drop.notImage');
  });
  it.each([
    [[], target(), 'drop.none'],
    [['/x.png'], null, 'drop.noSession'],
  ] as const)('drop %j', async (paths, tgt, msg) => {
    const { ctx, notices } = pasteCtx('');
    await handleFileDrop(ctx, tgt, [...paths]);
    expect(notices.at(-1)?.[0]).toBe(msg);
  });
});
