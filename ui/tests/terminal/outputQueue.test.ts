import { describe, expect, it } from 'vitest';
import { IN_FLIGHT_BYTES, PaneOutputQueue } from '../../src/terminal/outputQueue';

const bytes = (text: string) => new TextEncoder().encode(text);
const text = (chunk: Uint8Array) => new TextDecoder().decode(chunk);

/** A view that parses only when told to, recording what it was given and what was skipped. */
function fakeView() {
  const written: string[] = [];
  const pending: (() => void)[] = [];
  const skipped: [string | undefined, number][] = [];
  const queue = new PaneOutputQueue({
    write: (chunk, _session, done) => {
      written.push(text(chunk));
      pending.push(done);
    },
    skipped: (session, n) => skipped.push([session, n]),
    marker: () => written.push('<skipped>'),
  });
  const parseAll = () => {
    while (pending.length) pending.shift()!();
  };
  return { queue, written, skipped, parseAll };
}

describe('PaneOutputQueue', () => {
  it('gives the view output only a little ahead of its parser, in order', () => {
    const view = fakeView();
    const big = 'x'.repeat(IN_FLIGHT_BYTES);
    view.queue.push(bytes(big), 's');
    view.queue.push(bytes('second'), 's');
    view.queue.push(bytes('third'), 's');
    expect(view.written).toEqual([big]);
    view.parseAll();
    expect(view.written).toEqual([big, 'second', 'third']);
  });

  it('an interrupt skips what waits beyond the kept tail, from a line start, behind a marker', () => {
    const view = fakeView();
    view.queue.push(bytes('x'.repeat(IN_FLIGHT_BYTES)), 's');
    view.queue.push(bytes('old 1\nold 2\n'), 's');
    view.queue.push(bytes('old 3\nnew 1\nnew 2\n'), 's');
    view.queue.interrupt(10);
    // The cut fell inside "new 1", so the kept part starts at the next line.
    expect(view.skipped).toEqual([['s', 24]]);
    view.parseAll();
    expect(view.written.slice(1)).toEqual(['<skipped>', 'new 2\n']);
  });

  it('an interrupt leaves alone what fits the kept tail, and each session is told its own skip', () => {
    const small = fakeView();
    small.queue.push(bytes('x'.repeat(IN_FLIGHT_BYTES)), 's');
    small.queue.push(bytes('a\nb\n'), 's');
    small.queue.interrupt(100);
    expect(small.skipped).toEqual([]);
    small.parseAll();
    expect(small.written.slice(1)).toEqual(['a\nb\n']);

    const two = fakeView();
    two.queue.push(bytes('x'.repeat(IN_FLIGHT_BYTES)), 'old');
    two.queue.push(bytes('from the old session\n'), 'old');
    two.queue.push(bytes('from the new one\n'), 'new');
    two.queue.push(bytes('kept\n'), 'new');
    two.queue.interrupt(5);
    expect(two.skipped).toEqual([['old', 21], ['new', 17]]);
    two.parseAll();
    expect(two.written.slice(1)).toEqual(['<skipped>', 'kept\n']);
  });

  it('output still arriving from before an interrupt is cut to the tail behind the one marker, until the view catches up', () => {
    const view = fakeView();
    view.queue.push(bytes('x'.repeat(IN_FLIGHT_BYTES)), 's');
    view.queue.push(bytes('old 1\nold 2\n'), 's');
    view.queue.interrupt(6);
    view.queue.push(bytes('late 1\nlate 2\n'), 's');
    view.queue.push(bytes('late 3\n$ '), 's');
    expect(view.skipped).toEqual([['s', 12], ['s', 14], ['s', 7]]);
    view.parseAll();
    expect(view.written.slice(1)).toEqual(['<skipped>', '$ ']);
    view.parseAll();
    view.queue.push(bytes('after 1\nafter 2\n'), 's');
    expect(view.written.slice(3)).toEqual(['after 1\nafter 2\n']);
    expect(view.skipped).toHaveLength(3);
  });
});
