// The Gemini API as `gemini` calls it through GOOGLE_GEMINI_BASE_URL: streamGenerateContent for the
// turns, generateContent for the program's own JSON questions (who speaks next, which model).
import type { ServerResponse } from 'node:http';
import {
  AFTER_TOOL_TEXT, PIECE_GAP_MS, TEXT_PIECES, TOOL_COMMAND, TOOL_THINK_MS, notFound, pause, sendEvent, startService, startSse,
  turnFromText, usageFor, type Service, type Turn, type Usage,
} from './service';

type Part = { text?: string; functionResponse?: unknown; functionCall?: unknown };
type Request = { contents?: { role?: string; parts?: Part[] }[]; tools?: unknown[] };

function turnOf(body: Request): Turn {
  const last = body.contents?.at(-1);
  if (!last || !body.tools?.length) return 'side';
  if (last.parts?.some((p) => p.functionResponse)) return 'after-tool';
  return turnFromText((last.parts ?? []).map((p) => p.text ?? '').join('\n'));
}

function usageJson(u: Usage) {
  return { promptTokenCount: u.input + u.cacheRead, cachedContentTokenCount: u.cacheRead, candidatesTokenCount: u.output, totalTokenCount: u.input + u.cacheRead + u.output };
}

function chunk(parts: Part[], finish: boolean, usage?: Usage) {
  return {
    candidates: [{ content: { role: 'model', parts }, index: 0, ...(finish ? { finishReason: 'STOP' } : {}) }],
    ...(usage ? { usageMetadata: usageJson(usage) } : {}),
    modelVersion: 'gemini-rig',
  };
}

async function stream(res: ServerResponse, turn: Turn, usage: Usage): Promise<void> {
  startSse(res);
  if (turn === 'tool') {
    await pause(TOOL_THINK_MS);
    sendEvent(res, chunk([{ functionCall: { name: 'run_shell_command', args: { command: TOOL_COMMAND, description: 'Make the rig file' } } }], true, usage));
  } else {
    const pieces = turn === 'text' ? TEXT_PIECES : turn === 'after-tool' ? [AFTER_TOOL_TEXT] : ['Rig'];
    for (const [i, text] of pieces.entries()) {
      const last = i === pieces.length - 1;
      sendEvent(res, chunk([{ text }], last, last ? usage : undefined));
      if (!last) await pause(PIECE_GAP_MS);
    }
  }
  res.end();
}

/** The program's JSON questions get answers that let the user speak next and keep the one model. */
const SIDE_ANSWER = JSON.stringify({ next_speaker: 'user', reasoning: 'The turn is complete.', model_choice: 'flash' });

export function startGeminiService(): Promise<Service> {
  return startService(async (req, raw, res, service) => {
    const path = (req.url ?? '').split('?')[0];
    if (req.method !== 'POST') return notFound(res);
    const body = (raw ?? {}) as Request;
    if (path.endsWith(':countTokens')) {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end('{"totalTokens":10}');
      return 'side';
    }
    if (path.endsWith(':generateContent')) {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify(chunk([{ text: SIDE_ANSWER }], true, usageFor('side', 0))));
      return 'side';
    }
    if (!path.endsWith(':streamGenerateContent')) return notFound(res);
    const turn = turnOf(body);
    const usage = usageFor(turn, service.usage.length + 1);
    if (turn !== 'side') service.usage.push(usage);
    await stream(res, turn, usage);
    return turn;
  });
}
