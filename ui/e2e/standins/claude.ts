// The Messages API as the `claude` program streams it, reached through ANTHROPIC_BASE_URL.
import type { ServerResponse } from 'node:http';
import {
  AFTER_TOOL_TEXT, PIECE_GAP_MS, TEXT_PIECES, TOOL_COMMAND, TOOL_THINK_MS, notFound, pause, sendEvent, startService, startSse,
  turnFromText, usageFor, type Service, type Turn, type Usage,
} from './service';

type Block = { type: string; text?: string };
type Message = { role: string; content: string | Block[] };
type Request = { messages?: Message[]; tools?: unknown[]; stream?: boolean; model?: string };

/** Requests without tools are the program's own (titles, a quota probe); the turns the user typed carry its tools. */
function turnOf(body: Request): Turn {
  // The program puts its own "system" messages after the user's.
  const last = [...(body.messages ?? [])].reverse().find((m) => m.role === 'user');
  if (!last || !body.tools?.length) return 'side';
  if (typeof last.content === 'string') return turnFromText(last.content);
  if (last.content.some((b) => b.type === 'tool_result')) return 'after-tool';
  return turnFromText(last.content.map((b) => b.text ?? '').join('\n'));
}

function usageJson(u: Usage) {
  return { input_tokens: u.input, output_tokens: u.output, cache_read_input_tokens: u.cacheRead, cache_creation_input_tokens: 0 };
}

async function stream(res: ServerResponse, model: string, turn: Turn, usage: Usage, serial: number): Promise<void> {
  startSse(res);
  const id = `msg_rig_${serial}`;
  sendEvent(res, {
    type: 'message_start',
    message: { id, type: 'message', role: 'assistant', model, content: [], stop_reason: null, stop_sequence: null, usage: { ...usageJson(usage), output_tokens: 1 } },
  }, 'message_start');
  if (turn === 'tool') {
    await pause(TOOL_THINK_MS);
    sendEvent(res, { type: 'content_block_start', index: 0, content_block: { type: 'tool_use', id: `toolu_rig_${serial}`, name: 'Bash', input: {} } }, 'content_block_start');
    const input = JSON.stringify({ command: TOOL_COMMAND, description: 'Make the rig file' });
    sendEvent(res, { type: 'content_block_delta', index: 0, delta: { type: 'input_json_delta', partial_json: input } }, 'content_block_delta');
  } else {
    sendEvent(res, { type: 'content_block_start', index: 0, content_block: { type: 'text', text: '' } }, 'content_block_start');
    const pieces = turn === 'text' ? TEXT_PIECES : turn === 'after-tool' ? [AFTER_TOOL_TEXT] : ['Rig'];
    for (const text of pieces) {
      sendEvent(res, { type: 'content_block_delta', index: 0, delta: { type: 'text_delta', text } }, 'content_block_delta');
      if (turn !== 'side') await pause(PIECE_GAP_MS);
    }
  }
  sendEvent(res, { type: 'content_block_stop', index: 0 }, 'content_block_stop');
  sendEvent(res, {
    type: 'message_delta',
    delta: { stop_reason: turn === 'tool' ? 'tool_use' : 'end_turn', stop_sequence: null },
    usage: { output_tokens: usage.output },
  }, 'message_delta');
  sendEvent(res, { type: 'message_stop' }, 'message_stop');
  res.end();
}

export function startClaudeService(): Promise<Service> {
  return startService(async (req, raw, res, service) => {
    const path = (req.url ?? '').split('?')[0];
    if (req.method !== 'POST') return notFound(res);
    const body = (raw ?? {}) as Request;
    if (path === '/v1/messages/count_tokens') {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end('{"input_tokens":10}');
      return 'side';
    }
    if (path !== '/v1/messages') return notFound(res);
    const turn = turnOf(body);
    const usage = usageFor(turn, service.usage.length + 1);
    if (turn !== 'side') service.usage.push(usage);
    const model = body.model ?? 'claude-rig';
    if (body.stream) {
      await stream(res, model, turn, usage, service.exchanges.length);
      return turn;
    }
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify({
      id: `msg_rig_${service.exchanges.length}`, type: 'message', role: 'assistant', model,
      content: [{ type: 'text', text: 'Rig' }], stop_reason: 'end_turn', stop_sequence: null, usage: usageJson(usage),
    }));
    return turn;
  });
}
