// @vitest-environment jsdom
// A packed view against a real (unopened) terminal: what comes back must be the buffer it gave up,
// and a view that carries state its text cannot rebuild must keep its lines.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Terminal } from '@xterm/xterm';
import { SerializeAddon } from '@xterm/addon-serialize';
import { BufferPack, PACK_MIN_SCROLLBACK, terminalPackView, type PackView } from '../../src/terminal/bufferPack';
import { ShellMarks, terminalMarkView } from '../../src/terminal/marks';
import { installOscHandlers, type OscContext } from '../../src/terminal/oscHandlers';
import { ViewModes } from '../../src/terminal/viewModes';

// The view draws nothing here; its colour code asks for a canvas, which jsdom does not have, as
// soon as it loads.
vi.hoisted(() => {
  HTMLCanvasElement.prototype.getContext = (() => null) as never;
});

const PACK_AFTER_MS = 20;
const opened: { dispose(): void }[] = [];
afterEach(() => {
  for (const o of opened.splice(0)) o.dispose();
});

function pane() {
  const term = new Terminal({ cols: 40, rows: 10, scrollback: 5000 });
  const serialize = new SerializeAddon();
  term.loadAddon(serialize);
  const modes = new ViewModes(term.parser, () => term.rows);
  const marks = new ShellMarks(terminalMarkView(term));
  installOscHandlers(term, { marks, currentCwd: () => undefined, shellPrompt: () => undefined, sshServerId: () => undefined } as unknown as OscContext);
  const { view, decision } = watchedDecision(terminalPackView(term, serialize, modes, marks, () => false));
  const pack = new BufferPack(view, PACK_AFTER_MS);
  const replies: string[] = [];
  term.onData((d) => replies.push(d));
  opened.push(pack, modes, term);
  const write = (data: string) => new Promise<void>((resolve) => pack.write(data, resolve));
  // Everything written so far, packing included, has been parsed.
  const settled = () => new Promise<void>((resolve) => term.write('', resolve));
  return { term, serialize, marks, pack, write, settled, replies, decision };
}

/**
 * The view as the pack sees it, telling when the pack decides: it declines when the view says it
 * cannot pack or a part of its text cannot be kept, and packs once it has taken the whole text.
 */
function watchedDecision(real: PackView) {
  let decide: (packed: boolean) => void = () => undefined;
  const view: PackView = {
    ...real,
    canPack: () => {
      const can = real.canPack();
      if (!can) decide(false);
      return can;
    },
    textParts: () => {
      const parts = real.textParts();
      return {
        next: () => {
          const next = parts.next();
          if (next.done) decide(true);
          else if (next.value === null) decide(false);
          return next;
        },
      };
    },
  };
  const decision = () => new Promise<boolean>((resolve) => (decide = resolve));
  return { view, decision };
}

type Pane = ReturnType<typeof pane>;

/** Coloured lines, wide and wrapped ones among them, with a prompt mark every 100. */
function output(lines: number, from = 0): string {
  let text = '';
  for (let i = from; i < from + lines; i++) {
    if (i % 100 === 0) text += '\x1b]133;A\x07$ ';
    text += `\x1b[3${i % 8}m${i}\x1b[0m ${i % 7 === 0 ? '表示'.repeat(30) : 'plain text'}\r\n`;
  }
  return text;
}

/** Hides the view and answers whether it packs, once it has decided. */
async function packs(p: Pane): Promise<boolean> {
  const decided = p.decision();
  p.pack.hide();
  const packed = await decided;
  await p.settled();
  return packed && p.pack.isPacked();
}

/** The buffer, the cursor, and where jumping from prompt to prompt upwards goes. */
function picture(p: Pane) {
  const b = p.term.buffer.active;
  const prompts: number[] = [];
  for (let top = -1; top !== b.viewportY; ) {
    top = b.viewportY;
    p.marks.jump(-1);
    if (b.viewportY !== top) prompts.push(b.viewportY);
  }
  p.term.scrollToBottom();
  return { text: p.serialize.serialize(), baseY: b.baseY, x: b.cursorX, y: b.cursorY, prompts };
}

describe('a packed buffer', () => {
  it('gives up its lines, keeps its screen and text, and comes back alike when shown', async () => {
    const p = pane();
    await p.write(output(2000) + '\x1b]133;A\x07$ typed');
    const before = picture(p);
    expect(await packs(p)).toBe(true);
    expect(p.term.buffer.active.length).toBe(p.term.rows);
    // What snapshots and transcripts are given meanwhile rebuilds the same buffer.
    const copy = pane();
    await copy.write(p.pack.text(() => 'live'));
    expect(copy.serialize.serialize()).toBe(before.text);
    const screen = (t: Terminal) => Array.from({ length: t.rows }, (_, i) => t.buffer.active.getLine(t.buffer.active.baseY + i)?.translateToString());
    const ref = pane();
    await ref.write(output(2000) + '\x1b]133;A\x07$ typed');
    expect(screen(p.term)).toEqual(screen(ref.term));

    expect(p.pack.show()).toBe(true);
    const whole = await new Promise<number>((resolve) => p.pack.whenWhole(() => resolve(p.term.buffer.active.length)));
    expect(whole).toBe(before.baseY + p.term.rows);
    expect(picture(p)).toEqual(before);
    expect(before.prompts.length).toBe(20);
  });

  it('rebuilds its lines before anything written while packed, which lands as on a view never packed', async () => {
    const p = pane();
    const ref = pane();
    for (const v of [p, ref]) await v.write(output(1000));
    expect(await packs(p)).toBe(true);
    for (const v of [p, ref]) await v.write(output(300, 1000));
    expect(p.pack.isPacked()).toBe(false);
    expect(picture(p)).toEqual(picture(ref));
  });

  it.each([
    ['clear', (p: Pane) => p.term.clear()],
    ['reset', (p: Pane) => p.term.reset()],
  ])('a %s made while the lines are being rebuilt is not undone by them', async (_what, clearing) => {
    const p = pane();
    await p.write(output(1000) + '$ typed');
    expect(await packs(p)).toBe(true);
    expect(p.pack.show()).toBe(true);
    p.pack.change(() => clearing(p));
    await p.settled();
    await p.settled();
    expect(p.term.buffer.active.baseY).toBe(0);
    expect(p.serialize.serialize()).not.toContain('999');
  });

  it('sets again the cursor, mouse encoding and cursor shape that its text leaves out', async () => {
    const p = pane();
    const ref = pane();
    const modes = '\x1b[?1000h\x1b[?1006h\x1b[5 q\x1b[?25l';
    for (const v of [p, ref]) await v.write(output(PACK_MIN_SCROLLBACK + 50) + modes);
    expect(await packs(p)).toBe(true);
    p.pack.show();
    const ask = '\x1b[?25$p\x1b[?1006$p\x1b[?1000$p\x1bP$q q\x1b\\';
    for (const v of [p, ref]) {
      v.replies.length = 0;
      await v.write(ask);
    }
    expect(p.replies.join('')).toBe(ref.replies.join(''));
    expect(ref.replies.join('')).toContain('\x1b[?25;2$y');
  });

  it.each([
    ['too little scrollback to be worth it', 'line\r\n'.repeat(PACK_MIN_SCROLLBACK - 50)],
    ['a full-screen program on the alternate screen', output(1000) + '\x1b[?1049h\x1b[Hmenu'],
    ['a scroll region', output(1000) + '\x1b[1;8r'],
    ['line-drawing characters selected', output(1000) + '\x1b(0qqq'],
  ])('keeps its lines with %s', async (_what, text) => {
    const p = pane();
    await p.write(text);
    const before = p.serialize.serialize();
    expect(await packs(p)).toBe(false);
    expect(p.serialize.serialize()).toBe(before);
  });

  it('keeps its lines while scrolled back', async () => {
    const scrolled = pane();
    await scrolled.write(output(1000));
    scrolled.term.scrollLines(-20);
    expect(await packs(scrolled)).toBe(false);
  });

  it('packs over a scroll region that spans the whole screen', async () => {
    const p = pane();
    await p.write(output(1000) + '\x1b[1;10r');
    expect(await packs(p)).toBe(true);
  });

  it('lets go of its marks at a full reset in the output, which keeps nothing of the old lines', async () => {
    const p = pane();
    await p.write(output(1000));
    await p.write('\x1bc' + 'after\r\n'.repeat(600));
    expect(picture(p).prompts).toEqual([]);
  });

  it('packs again once shown and hidden again, a full reset in between', async () => {
    const p = pane();
    const ref = pane();
    for (const v of [p, ref]) await v.write(output(1000) + '\x1b[?25l\x1b[?1006h');
    expect(await packs(p)).toBe(true);
    p.pack.show();
    for (const v of [p, ref]) await v.write('\x1bc' + output(1000) + '\x1b[3 q');
    const before = picture(p);
    expect(await packs(p)).toBe(true);
    p.pack.show();
    await p.settled();
    expect(picture(p)).toEqual(before);
    for (const v of [p, ref]) {
      v.replies.length = 0;
      await v.write('\x1b[?25$p\x1b[?1006$p\x1bP$q q\x1b\\');
    }
    expect(p.replies.join('')).toBe(ref.replies.join(''));
  });
});

describe('the wait before packing', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  // A view that parses every write at once.
  const view = (): PackView => ({
    textParts: () => ['lines'][Symbol.iterator](),
    screenText: () => 'screen',
    modes: () => '',
    canPack: () => true,
    write: (_data, done) => done?.(),
    takeMarks: () => ({ prompts: [], outputStart: null, records: [] }),
    placeMarks: () => undefined,
  });
  const packsAfter = (pack: BufferPack, ms: number) => {
    vi.advanceTimersByTime(ms - 1);
    const early = pack.isPacked();
    vi.advanceTimersByTime(1);
    return !early && pack.isPacked();
  };

  it('doubles after each rebuild that output forced, up to sixteen times, and starts over when shown', () => {
    const pack = new BufferPack(view(), 100);
    pack.hide();
    expect(packsAfter(pack, 100)).toBe(true);
    for (const wait of [200, 400, 800, 1600, 1600]) {
      pack.write('output');
      expect(packsAfter(pack, wait)).toBe(true);
    }
    pack.show();
    pack.hide();
    expect(packsAfter(pack, 100)).toBe(true);
  });

  it('waits while output keeps coming, and packs once it stops', () => {
    const pack = new BufferPack(view(), 100);
    pack.hide();
    for (let i = 0; i < 5; i++) {
      vi.advanceTimersByTime(50);
      pack.write('output');
    }
    expect(pack.isPacked()).toBe(false);
    expect(packsAfter(pack, 100)).toBe(true);
  });

  it('gives up packing when output comes between two parts of the text', () => {
    // The page's clock runs here, so that a part can take longer than a slice of its time.
    vi.useRealTimers();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const written: string[] = [];
    function* slowParts() {
      for (const end = performance.now() + 20; performance.now() < end; );
      yield 'first part';
      yield 'last part';
    }
    const pack = new BufferPack({ ...view(), textParts: slowParts, write: (d, done) => (written.push(String(d)), done?.()) }, 100);
    pack.hide();
    vi.advanceTimersByTime(100);
    pack.write('output');
    vi.advanceTimersByTime(99);
    expect(pack.isPacked()).toBe(false);
    expect(written).toEqual(['', 'output']);
  });
});
