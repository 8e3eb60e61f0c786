// Types a prompt into a session and presses Enter as a separate write 120 ms later, and keeps the
// time of the last prompt submitted to each session.
import { textToBase64 } from './base64';
import { invoke } from './transport';

export const PROMPT_ENTER_DELAY_MS = 120;

const lastSubmit = new Map<string, number>();

export function markPromptSubmit(sessionId: string): void {
  if (sessionId) lastSubmit.set(sessionId, Date.now());
}

export function lastPromptSubmit(sessionId: string): number {
  return lastSubmit.get(sessionId) ?? 0;
}

export function forgetPromptSubmit(sessionId: string): void {
  lastSubmit.delete(sessionId);
}

export async function sendPrompt(sessionId: string, text: string): Promise<void> {
  markPromptSubmit(sessionId);
  await invoke('ssh_send', { sessionId, b64: textToBase64(text) });
  await new Promise((resolve) => setTimeout(resolve, PROMPT_ENTER_DELAY_MS));
  await invoke('ssh_send', { sessionId, b64: textToBase64('\r') });
}
