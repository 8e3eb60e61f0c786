// The Responses API as `codex` streams it from a custom model provider whose base_url is this
// server (see the provider in the prepared home's config.toml).
import type { ServerResponse } from 'node:http';
import {
  AFTER_TOOL_TEXT, PIECE_GAP_MS, TEXT_PIECES, TOOL_COMMAND, TOOL_THINK_MS, notFound, pause, sendEvent, startService, startSse,
  turnFromText, usageFor, type Service, type Turn, type Usage,
} from './service';

type Item = { type?: string; role?: string; content?: { type: string; text?: string }[] };
type Tool = { type?: string; name?: string };
type Request = { input?: Item[]; tools?: Tool[] };

/** The program's own requests (a title for the thread) come without tools. */
function turnOf(body: Request): Turn {
  const last = body.input?.at(-1);
  if (!last || !body.tools?.length) return 'side';
  if (last.type === 'function_call_output' || last.type === 'custom_tool_call_output') return 'after-tool';
  if (last.role !== 'user') return 'side';
  return turnFromText((last.content ?? []).map((c) => c.text ?? '').join('\n'));
}

/**
 * The shell tool the program offered, with the arguments its name takes. The call asks to run
 * outside the sandbox, which the program puts to the user under its "on-request" approval policy.
 */
function shellCall(tools: Tool[]): { name: string; arguments: string } {
  const names = new Set(tools.map((t) => t.name));
  const leave = { sandbox_permissions: 'require_escalated', justification: 'Make the rig file' };
  if (names.has('shell_command')) return { name: 'shell_command', arguments: JSON.stringify({ command: TOOL_COMMAND, ...leave }) };
  if (names.has('exec_command')) return { name: 'exec_command', arguments: JSON.stringify({ cmd: TOOL_COMMAND, ...leave }) };
  return { name: 'shell', arguments: JSON.stringify({ command: ['bash', '-lc', TOOL_COMMAND], ...leave }) };
}

/** The Responses API counts cached input within input_tokens. */
function usageJson(u: Usage) {
  return {
    input_tokens: u.input + u.cacheRead,
    input_tokens_details: { cached_tokens: u.cacheRead },
    output_tokens: u.output,
    output_tokens_details: { reasoning_tokens: 0 },
    total_tokens: u.input + u.cacheRead + u.output,
  };
}

async function stream(res: ServerResponse, body: Request, turn: Turn, usage: Usage, serial: number): Promise<void> {
  startSse(res);
  const id = `resp_rig_${serial}`;
  sendEvent(res, { type: 'response.created', response: { id } });
  if (turn === 'tool') {
    await pause(TOOL_THINK_MS);
    const call = shellCall(body.tools ?? []);
    const item = { type: 'function_call', id: `fc_rig_${serial}`, call_id: `call_rig_${serial}`, name: call.name, arguments: call.arguments, status: 'completed' };
    sendEvent(res, { type: 'response.output_item.added', output_index: 0, item: { ...item, arguments: '' } });
    sendEvent(res, { type: 'response.output_item.done', output_index: 0, item });
  } else {
    const itemId = `msg_rig_${serial}`;
    const pieces = turn === 'text' ? TEXT_PIECES : turn === 'after-tool' ? [AFTER_TOOL_TEXT] : ['Rig'];
    sendEvent(res, { type: 'response.output_item.added', output_index: 0, item: { type: 'message', id: itemId, role: 'assistant', content: [] } });
    for (const delta of pieces) {
      sendEvent(res, { type: 'response.output_text.delta', item_id: itemId, output_index: 0, content_index: 0, delta });
      await pause(PIECE_GAP_MS);
    }
    sendEvent(res, {
      type: 'response.output_item.done',
      output_index: 0,
      item: { type: 'message', id: itemId, role: 'assistant', status: 'completed', content: [{ type: 'output_text', text: pieces.join(''), annotations: [] }] },
    });
  }
  sendEvent(res, { type: 'response.completed', response: { id, status: 'completed', usage: usageJson(usage) } });
  res.end();
}

export function startCodexService(): Promise<Service> {
  return startService(async (req, raw, res, service) => {
    const path = (req.url ?? '').split('?')[0];
    if (req.method === 'GET' && path.endsWith('/models')) {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end('{"models":[]}');
      return 'side';
    }
    if (req.method !== 'POST' || !path.endsWith('/responses')) return notFound(res);
    const body = (raw ?? {}) as Request;
    const turn = turnOf(body);
    const usage = usageFor(turn, service.usage.length + 1);
    if (turn !== 'side') service.usage.push(usage);
    await stream(res, body, turn, usage, service.exchanges.length);
    return turn;
  });
}
