// What the three model-service stand-ins share: an HTTP server on 127.0.0.1 that reads JSON
// requests, streams server-sent events at a pace a pane can be watched working, and keeps the
// token usage it reported, which the agents' own logs must later add up to.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

/** Which of the rig's turns a request is: the marked prompts, the answer after the tool ran, or the agent's own side request. */
export type Turn = 'text' | 'tool' | 'after-tool' | 'side';

/** The first prompt the tests type; the stand-ins answer it with streamed text. */
export const TEXT_PROMPT = 'rig-text: say hello';
/** The second prompt; the stand-ins answer it with a shell command that needs the user's leave. */
export const TOOL_PROMPT = 'rig-tool: make the file';
/** The command of that tool call: harmless, and never one an agent counts as safe to run unasked. */
export const TOOL_COMMAND = 'touch rig-made.txt';
/** The streamed answer to the first prompt, in pieces. */
export const TEXT_PIECES = ['Hello ', 'from ', 'the ', 'stand-in ', 'service, ', 'one ', 'piece ', 'at ', 'a ', 'time.'];
export const AFTER_TOOL_TEXT = 'The file is made.';

/** One answer's tokens: `input` is the new input, without the cache reads counted apart. */
export interface Usage {
  input: number;
  output: number;
  cacheRead: number;
}

export interface Exchange {
  method: string;
  url: string;
  turn: Turn | undefined;
  body: unknown;
}

export interface Service {
  url: string;
  /** Every request, in order, for a failing test's report. */
  exchanges: Exchange[];
  /** The usage reported for each answer to a marked turn. */
  usage: Usage[];
  stop(): Promise<void>;
}

/** The usage each turn reports: different numbers per turn, so a reader that drops or doubles one shows. */
export function usageFor(turn: Turn, serial: number): Usage {
  if (turn === 'side') return { input: 0, output: 0, cacheRead: 0 };
  const base = { text: 1200, tool: 2300, 'after-tool': 3400 }[turn];
  return { input: base + serial, output: 40 + serial, cacheRead: 100 * serial };
}

export function turnFromText(text: string): Turn {
  if (text.includes(TOOL_PROMPT)) return 'tool';
  if (text.includes(TEXT_PROMPT)) return 'text';
  return 'side';
}

export const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Writes one server-sent event; `event` is left out for services that name none. */
export function sendEvent(res: ServerResponse, data: unknown, event?: string): void {
  res.write(`${event ? `event: ${event}\n` : ''}data: ${JSON.stringify(data)}\n\n`);
}

export function startSse(res: ServerResponse): void {
  res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache', connection: 'keep-alive' });
}

/** Gap between streamed pieces: long enough for the pane to show "working", short enough to keep turns at a few seconds. */
export const PIECE_GAP_MS = 150;

/** How long the model "thinks" before its tool call, as long as the text turn streams, so that the agent works visibly first. */
export const TOOL_THINK_MS = PIECE_GAP_MS * TEXT_PIECES.length;

type Handler = (req: IncomingMessage, body: unknown, res: ServerResponse, service: Service) => Promise<Turn | undefined>;

export function startService(handle: Handler): Promise<Service> {
  const service: Service = { url: '', exchanges: [], usage: [], stop: () => Promise.resolve() };
  const server: Server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => {
      const text = Buffer.concat(chunks).toString();
      let body: unknown = undefined;
      try {
        body = text ? JSON.parse(text) : undefined;
      } catch {
        body = text;
      }
      const exchange: Exchange = { method: req.method ?? '', url: req.url ?? '', turn: undefined, body };
      service.exchanges.push(exchange);
      handle(req, body, res, service)
        .then((turn) => {
          exchange.turn = turn;
        })
        .catch((e: Error) => {
          if (!res.headersSent) res.writeHead(500);
          res.end(String(e.message));
        });
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      service.url = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
      service.stop = () =>
        new Promise<void>((done) => {
          server.closeAllConnections();
          server.close(() => done());
        });
      resolve(service);
    });
  });
}

export function notFound(res: ServerResponse): Promise<undefined> {
  res.writeHead(404, { 'content-type': 'application/json' });
  res.end('{"error":{"message":"not served by the stand-in"}}');
  return Promise.resolve(undefined);
}
