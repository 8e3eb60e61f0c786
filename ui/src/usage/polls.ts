// The three usage polls: local report, plan limits and remote hosts. Hidden pages do not poll;
// a skipped run is made up as soon as the page is visible again.
import { useEffect, useRef, useState } from 'react';
import type { Project } from '../model';
import { useStore, type Invoke } from '../store';
import { readPlans, readReport, type PlanEntry, type UsageTotals } from './figures';
import { remoteFigures, remoteGroups, scanRemote, type CachedGroup, type UsageRow } from './remote';

export const PLAN_POLL_MS = 300_000;
export const LOCAL_FIRST_MS = 3_000;
export const LOCAL_POLL_MS = 30_000;
export const REMOTE_FIRST_MS = 15_000;
export const REMOTE_POLL_MS = 300_000;

const hidden = () => document.visibilityState === 'hidden';

/** Runs `work` now unless hidden; a hidden run is remembered and made up on the next visibility. */
function skippable(work: () => void) {
  let skipped = false;
  const run = () => {
    if (hidden()) skipped = true;
    else work();
  };
  const onVisible = () => {
    if (!hidden() && skipped) {
      skipped = false;
      work();
    }
  };
  document.addEventListener('visibilitychange', onVisible);
  return { run, stop: () => document.removeEventListener('visibilitychange', onVisible) };
}

export const budgetProjects = (projects: Project[]): Project[] => projects.filter((p) => (p.budgetUsd ?? 0) > 0);

export interface LocalUsage {
  total: UsageTotals | null;
  byProject: UsageTotals[];
  plans: PlanEntry[];
  loading: boolean;
  reloadPlans(): void;
}

export function useLocalUsage(invoke: Invoke, projects: Project[]): LocalUsage {
  const [total, setTotal] = useState<UsageTotals | null>(null);
  const [byProject, setByProject] = useState<UsageTotals[]>([]);
  const [plans, setPlans] = useState<PlanEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const reload = useRef<() => void>(() => undefined);
  const paths = budgetProjects(projects).map((p) => p.path);
  const pathsKey = JSON.stringify(paths);

  useEffect(() => {
    let live = true;
    const loadPlans = () => {
      setLoading(true);
      invoke('agent_plans', {})
        .then((v) => live && setPlans(readPlans(v)))
        .catch(() => undefined)
        .finally(() => live && setLoading(false));
    };
    const loadReport = () => {
      invoke('usage_report', { projects: paths })
        .then((v) => {
          if (!live) return;
          const report = readReport(v);
          setTotal(report.total);
          setByProject(report.byProject);
        })
        .catch(() => undefined);
    };
    reload.current = loadPlans;
    // A skip of either makes both up once the page is visible again.
    const both = skippable(() => {
      loadPlans();
      loadReport();
    });
    const unlessHidden = (work: () => void) => () => (hidden() ? both.run() : work());
    const runPlans = unlessHidden(loadPlans);
    const runReport = unlessHidden(loadReport);
    runPlans();
    const timers = [setInterval(runPlans, PLAN_POLL_MS), setTimeout(runReport, LOCAL_FIRST_MS), setInterval(runReport, LOCAL_POLL_MS)];
    return () => {
      live = false;
      timers.forEach((t) => clearTimeout(t));
      both.stop();
    };
    // The paths' text stands for the saved projects: a change restarts everything.
  }, [invoke, pathsKey]); // eslint-disable-line react-hooks/exhaustive-deps

  return { total, byProject, plans, loading, reloadPlans: () => reload.current() };
}

export interface RemoteUsage {
  total: UsageTotals | null;
  rows: UsageRow[];
}

export function useRemoteUsage(invoke: Invoke): RemoteUsage {
  const [figures, setFigures] = useState<RemoteUsage>({ total: null, rows: [] });

  useEffect(() => {
    let live = true;
    let cache = new Map<string, CachedGroup>();
    let running = false;
    const scan = async () => {
      const s = useStore.getState();
      if (s.settings?.remoteUsage === false) {
        cache = new Map();
        setFigures({ total: null, rows: [] });
        return;
      }
      if (running) return;
      running = true;
      const ask = (serverId: string, projects: string[]) => invoke('usage_remote', { serverId, projects });
      const next = await scanRemote(remoteGroups(s.tabs, s.servers), cache, ask, () => !live).finally(() => {
        running = false;
      });
      if (!next) return;
      cache = next;
      setFigures(remoteFigures(cache));
    };
    const run = skippable(() => void scan());
    const timers = [setTimeout(run.run, REMOTE_FIRST_MS), setInterval(run.run, REMOTE_POLL_MS)];
    return () => {
      live = false;
      timers.forEach((t) => clearTimeout(t));
      run.stop();
    };
  }, [invoke]);

  return figures;
}
