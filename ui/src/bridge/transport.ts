// The one channel to the back end. Inside the application window the WebKit message handler
// carries each request and its answer; under the test host (`quorvane --serve`) a WebSocket does.
// Either way a request is {cmd, args} and its answer {ok} or {err}; events arrive as {event, payload}.

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json | undefined };

type Listener = (payload: Json) => void;
type Answer = { ok?: Json; err?: string };
type EventMessage = { event: string; payload: Json };

interface WebKitHandler {
  postMessage(message: string): Promise<string>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { quorvane?: WebKitHandler } };
    __quorvaneEvents?: (batch: EventMessage[]) => void;
  }
}

const listeners = new Map<string, Set<Listener>>();

function deliver(message: EventMessage): void {
  for (const listener of listeners.get(message.event) ?? []) {
    try {
      listener(message.payload);
    } catch (error) {
      console.error(`listener of ${message.event} failed`, error);
    }
  }
}

function settle(answer: Answer): Json {
  if (answer.err !== undefined) throw answer.err;
  return answer.ok ?? null;
}

// The window label the test host routes events by: "main", or "sftp-<id>" for an SFTP window.
export function windowLabel(search: string = location.search): string {
  const sftp = new URLSearchParams(search).get('sftp');
  return sftp === null ? 'main' : `sftp-${sftp}`;
}

interface Channel {
  send(cmd: string, args: Json): Promise<Json>;
}

function webkitChannel(handler: WebKitHandler): Channel {
  window.__quorvaneEvents = (batch) => batch.forEach(deliver);
  return {
    async send(cmd, args) {
      const text = await handler.postMessage(JSON.stringify({ cmd, args }));
      return settle(JSON.parse(text) as Answer);
    },
  };
}

function socketChannel(): Channel {
  const token = new URLSearchParams(location.search).get('token') ?? '';
  const scheme = location.protocol === 'https:' ? 'wss' : 'ws';
  const address = `${scheme}://${location.host}/ws?token=${encodeURIComponent(token)}&window=${encodeURIComponent(windowLabel())}`;
  const socket = new WebSocket(address);
  const waiting = new Map<number, { resolve: (v: Json) => void; reject: (e: unknown) => void }>();
  let nextId = 1;
  const opened = new Promise<void>((resolve, reject) => {
    socket.addEventListener('open', () => resolve());
    socket.addEventListener('error', () => reject('the back end cannot be reached'));
  });
  socket.addEventListener('message', (e) => {
    const message = JSON.parse(String(e.data)) as (Answer & { id?: number }) | EventMessage;
    if ('event' in message) {
      deliver(message);
      return;
    }
    const entry = waiting.get(message.id ?? -1);
    if (!entry) return;
    waiting.delete(message.id ?? -1);
    try {
      entry.resolve(settle(message));
    } catch (error) {
      entry.reject(error);
    }
  });
  socket.addEventListener('close', () => {
    for (const entry of waiting.values()) entry.reject('the back end closed the connection');
    waiting.clear();
  });
  return {
    async send(cmd, args) {
      await opened;
      const id = nextId++;
      return new Promise<Json>((resolve, reject) => {
        waiting.set(id, { resolve, reject });
        socket.send(JSON.stringify({ id, cmd, args }));
      });
    },
  };
}

let channel: Channel | null = null;

function currentChannel(): Channel {
  if (!channel) {
    const handler = window.webkit?.messageHandlers?.quorvane;
    channel = handler ? webkitChannel(handler) : socketChannel();
  }
  return channel;
}

// Calls a back-end command: resolves with its JSON result, rejects with its error text.
export function invoke(cmd: string, args: Json = {}): Promise<Json> {
  try {
    return currentChannel().send(cmd, args);
  } catch (error) {
    return Promise.reject(error);
  }
}

// Registers a listener of a back-end event; the result removes it again.
export function listen(event: string, listener: Listener): () => void {
  currentChannel();
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
  }
  set.add(listener);
  return () => set.delete(listener);
}

// Tests hand the bridge a channel of their own.
export function setChannelForTests(replacement: Channel | null): void {
  channel = replacement;
}

export function deliverForTests(message: EventMessage): void {
  deliver(message);
}
