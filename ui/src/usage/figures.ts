// Token and cost figures of the agents' usage, and the arithmetic the usage item does on them.

export interface UsageTotals {
  input: number;
  output: number;
  cacheRead: number;
  cacheWrite: number;
  costUsd: number;
  messages: number;
  found: boolean;
}

export interface UsageReport {
  total: UsageTotals;
  /** One entry per requested folder, in the requested order. */
  byProject: UsageTotals[];
}

export interface PlanWindow {
  usedPercent: number;
  resetsAtMs: number | null;
}

export interface PlanEntry {
  agent: string;
  plan: string | null;
  session: PlanWindow | null;
  weekly: PlanWindow | null;
}

export const ZERO_USAGE: UsageTotals = { input: 0, output: 0, cacheRead: 0, cacheWrite: 0, costUsd: 0, messages: 0, found: true };

type Figure = Exclude<keyof UsageTotals, 'found'>;
const FIGURES: Figure[] = ['input', 'output', 'cacheRead', 'cacheWrite', 'costUsd', 'messages'];

function fieldWise(a: UsageTotals, b: UsageTotals, op: (x: number, y: number) => number): UsageTotals {
  const out = { ...ZERO_USAGE };
  for (const f of FIGURES) out[f] = op(a[f], b[f]);
  return out;
}

export const sumUsage = (a: UsageTotals, b: UsageTotals): UsageTotals => fieldWise(a, b, (x, y) => x + y);

/** The difference with every negative figure taken as 0. */
export const subtractUsage = (a: UsageTotals, b: UsageTotals): UsageTotals => fieldWise(a, b, (x, y) => Math.max(0, x - y));

export const tokenTotal = (t: UsageTotals): number => t.input + t.output + t.cacheRead + t.cacheWrite;

export function formatTokens(n: number): string {
  if (n >= 1_000_000) return `${(n / 1_000_000).toFixed(1)}M`;
  if (n >= 1_000) return `${(n / 1_000).toFixed(1)}k`;
  return String(n);
}

export const dollars = (n: number): string => n.toFixed(2);

/** Both totals summed when both exist, else whichever exists. */
export function combinedTotal(local: UsageTotals | null, remote: UsageTotals | null): UsageTotals | null {
  if (local && remote) return sumUsage(local, remote);
  return local ?? remote;
}

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function readTotals(v: unknown): UsageTotals {
  const o = (v ?? {}) as Record<string, unknown>;
  return {
    input: num(o.input),
    output: num(o.output),
    cacheRead: num(o.cacheRead),
    cacheWrite: num(o.cacheWrite),
    costUsd: num(o.costUsd),
    messages: num(o.messages),
    found: o.found === true,
  };
}

export function readReport(v: unknown): UsageReport {
  const o = (v ?? {}) as Record<string, unknown>;
  return { total: readTotals(o.total), byProject: Array.isArray(o.byProject) ? o.byProject.map(readTotals) : [] };
}

function readWindow(v: unknown): PlanWindow | null {
  if (!v || typeof v !== 'object') return null;
  const o = v as Record<string, unknown>;
  return { usedPercent: num(o.usedPercent), resetsAtMs: typeof o.resetsAtMs === 'number' ? o.resetsAtMs : null };
}

export function readPlans(v: unknown): PlanEntry[] {
  if (!Array.isArray(v)) return [];
  return v.map((e) => {
    const o = (e ?? {}) as Record<string, unknown>;
    return {
      agent: String(o.agent ?? ''),
      plan: typeof o.plan === 'string' && o.plan !== '' ? o.plan : null,
      session: readWindow(o.session),
      weekly: readWindow(o.weekly),
    };
  });
}
