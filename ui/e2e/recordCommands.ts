import type { Page } from '@playwright/test';

export interface Sent {
  cmd: string;
  args: Record<string, unknown>;
}

/** Every command the page sends over its socket, in order. */
export function recordCommands(page: Page): Sent[] {
  const sent: Sent[] = [];
  page.on('websocket', (ws) =>
    ws.on('framesent', ({ payload }) => {
      try {
        const m = JSON.parse(String(payload)) as Partial<Sent>;
        if (typeof m.cmd === 'string') sent.push({ cmd: m.cmd, args: m.args ?? {} });
      } catch {
        // not a command frame
      }
    }),
  );
  return sent;
}
