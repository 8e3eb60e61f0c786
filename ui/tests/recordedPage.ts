// A React root in the document and a bridge channel that records what the page sends and answers
// from a table the test fills in. Called at a test file's top level; each test gets both afresh.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach } from 'vitest';
import { setChannelForTests, type Json } from '../src/bridge/transport';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Sent {
  cmd: string;
  args: Json;
}

export interface RecordedPage {
  /** Every command the page sent in this test, in order. */
  readonly sent: Sent[];
  /** The answer to each command by name; a command without one is answered with null. */
  answers: Record<string, (args: Json) => Json>;
  readonly host: HTMLDivElement;
  readonly root: Root;
}

export function recordedPage(): RecordedPage {
  const page = { sent: [] as Sent[], answers: {} } as { -readonly [K in keyof RecordedPage]: RecordedPage[K] };
  beforeEach(() => {
    page.sent.length = 0;
    page.answers = {};
    setChannelForTests({
      send: async (cmd, args) => {
        page.sent.push({ cmd, args });
        const answer = page.answers[cmd];
        return answer ? answer(args) : null;
      },
    });
    page.host = document.createElement('div');
    document.body.append(page.host);
    page.root = createRoot(page.host);
  });
  afterEach(() => {
    act(() => page.root.unmount());
    page.host.remove();
    setChannelForTests(null);
  });
  return page;
}
