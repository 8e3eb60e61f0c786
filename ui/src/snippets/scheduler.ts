// Runs scheduled snippets in new tabs while the page is open.
import { translate } from '../i18n';
import type { Snippet } from '../model';
import { readStored, writeStored } from '../storage';
import { useStore } from '../store';
import { localShellProgram } from './env';
import { quoteStyleForShell } from './quote';
import { agentCommand } from './run';
import { scheduleOf } from './schedule';
import { parseRunMap, schedulerTick } from './tick';

export const AUTO_RUNS_KEY = 'quorvane.autoRuns';
const TICK_MS = 30_000;
const FIRST_TICK_MS = 5_000;
const RAN_TOAST_MS = 5_000;

/** Opens the snippet's run in a new, active tab; false when its target is gone. */
export function runScheduledSnippet(snippet: Snippet): boolean {
  const s = useStore.getState();
  const schedule = scheduleOf(snippet.schedule) ?? {};
  const title = `⏰ ${snippet.name || snippet.body.slice(0, 20)}`;
  const cwd = (schedule.cwd ?? '').trim();
  const local = agentCommand(snippet, quoteStyleForShell(localShellProgram()));
  if (schedule.host === 'local') {
    s.openLocalTab(title, { ...(cwd ? { cwd } : {}), startup: local });
    return true;
  }
  const server = s.servers.find((x) => x.id === schedule.host);
  if (!server) return false;
  if (server.kind === 'local') {
    const folder = cwd || server.path;
    s.openLocalTab(title, { ...(folder ? { cwd: folder } : {}), startup: local, serverId: server.id });
    return true;
  }
  s.openSshTab(server, undefined, { ...(cwd ? { cwd } : {}), startup: agentCommand(snippet, 'posix'), title });
  return true;
}

export function schedulerPass(now: Date): void {
  const s = useStore.getState();
  if (s.settings?.automations === false) return;
  const result = schedulerTick(s.snippets, parseRunMap(readStored(AUTO_RUNS_KEY)), now);
  // Written before the runs: a run whose tab fails to open is not tried again on the next tick.
  if (result.changed) writeStored(AUTO_RUNS_KEY, JSON.stringify(result.map));
  for (const snippet of result.runs) {
    if (!runScheduledSnippet(snippet)) continue;
    const name = snippet.name || 'snippet';
    useStore.getState().showToast(translate(useStore.getState().locale, 'auto.ran', { name }), RAN_TOAST_MS, 'info');
  }
}

let started = false;

/** Starts the ticks once per page load; later calls do nothing. */
export function startScheduler(): void {
  if (started) return;
  started = true;
  setTimeout(() => {
    schedulerPass(new Date());
    setInterval(() => schedulerPass(new Date()), TICK_MS);
  }, FIRST_TICK_MS);
}
