// The approval and join prompts the service asks, shown one at a time in arrival order.
import { create } from 'zustand';

export interface ApproveRequest {
  reqId: string;
  op: string;
  name: string;
  cwd: string;
  text: string;
  agent: string;
  sessionId: string;
}

interface ApprovalQueue {
  queue: ApproveRequest[];
  push(request: ApproveRequest): void;
  /** Takes `reqId` off the queue, so the next one shows. */
  done(reqId: string): void;
}

export const useApprovals = create<ApprovalQueue>((set) => ({
  queue: [],
  push: (request) => set((s) => ({ queue: [...s.queue, request] })),
  done: (reqId) => set((s) => ({ queue: s.queue.filter((r) => r.reqId !== reqId) })),
}));

const text = (v: unknown): string => (typeof v === 'string' ? v : '');

/** The prompt of a "coord-approve" payload; none without a request id. */
export function approveRequest(payload: unknown): ApproveRequest | null {
  const p = (payload ?? {}) as Record<string, unknown>;
  const reqId = text(p.reqId);
  if (!reqId) return null;
  return { reqId, op: text(p.op), name: text(p.name), cwd: text(p.cwd), text: text(p.text), agent: text(p.agent), sessionId: text(p.sessionId) };
}
