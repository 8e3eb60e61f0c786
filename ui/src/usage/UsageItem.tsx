// The status bar's usage item: plan-limit chips or the day's cost, a budget gauge, a refresh
// button and the popover with the figures per machine and folder.
import { useEffect, useRef, useState } from 'react';
import { notifyAgent } from '../agents';
import { call } from '../bridge';
import { useStore, useTranslate } from '../store';
import { useMenuDismiss } from '../overlays';
import { createBudgetWatch, type BudgetCheck } from './budget';
import { combinedTotal, dollars, formatTokens, tokenTotal, type PlanEntry, type PlanWindow, type UsageTotals } from './figures';
import { budgetProjects, useLocalUsage, useRemoteUsage } from './polls';
import './usage.css';

const BUDGET_TOAST_MS = 8000;
const AGENT_LABEL: Record<string, string> = { claude: 'Claude', codex: 'Codex' };
const agentLabel = (agent: string): string => AGENT_LABEL[agent] ?? agent;
const upperFirst = (s: string): string => s.charAt(0).toUpperCase() + s.slice(1);
const clock = (ms: number): string => {
  const d = new Date(ms);
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
};

export function UsageItem() {
  const t = useTranslate();
  const projects = useStore((s) => s.projects);
  const settings = useStore((s) => s.settings);
  const local = useLocalUsage(call, projects);
  const remote = useRemoteUsage(call);
  const [open, setOpen] = useState(false);
  const itemRef = useRef<HTMLDivElement>(null);
  const watch = useRef(createBudgetWatch());

  const total = combinedTotal(local.total, remote.total);
  const tokens = total ? tokenTotal(total) : 0;
  const budget = settings?.budgetUsd ?? 0;

  useEffect(() => {
    if (settings?.notifyEnabled === false) return;
    const checks: BudgetCheck[] = [{ key: 'all', what: t('budget.everything'), spent: total?.costUsd ?? 0, cap: budget }];
    budgetProjects(projects).forEach((p, i) => {
      checks.push({ key: p.path, what: p.path, spent: local.byProject[i]?.costUsd ?? 0, cap: p.budgetUsd ?? 0 });
    });
    for (const alert of watch.current(checks)) {
      const title = t(alert.level === 2 ? 'budget.overTitle' : 'budget.nearTitle');
      const body = t(alert.level === 2 ? 'budget.overBody' : 'budget.nearBody', {
        what: alert.what,
        spent: dollars(alert.spent),
        cap: dollars(alert.cap),
      });
      if (document.hasFocus()) useStore.getState().showToast(`${title} — ${body}`, BUDGET_TOAST_MS, alert.level === 2 ? 'warn' : 'info');
      else notifyAgent(title, body, `budget:${alert.key}:${alert.level}`);
    }
  }, [total?.costUsd, local.byProject, projects, budget, settings?.notifyEnabled, t]);

  useMenuDismiss(open, () => setOpen(false), itemRef);

  const visible = (total?.found === true && (total.costUsd > 0 || total.messages > 0)) || local.plans.length > 0;
  if (!visible) return null;

  const percent = budget > 0 ? Math.min(999, ((total?.costUsd ?? 0) / budget) * 100) : 0;
  const tip = [
    t('usage.tip', {
      input: formatTokens(total?.input ?? 0),
      output: formatTokens(total?.output ?? 0),
      cache: formatTokens((total?.cacheRead ?? 0) + (total?.cacheWrite ?? 0)),
      msgs: total?.messages ?? 0,
    }),
    ...(remote.total ? [t('usage.split', { local: dollars(local.total?.costUsd ?? 0), remote: dollars(remote.total.costUsd) })] : []),
  ].join('\n');

  return (
    <div ref={itemRef} className="status-item usage" title={tip} onClick={() => setOpen((o) => !o)}>
      {local.plans.length > 0 ? (
        local.plans.filter((p) => p.session || p.weekly).map((p) => <PlanChip key={p.agent} plan={p} weekTag={t('usage.weekTag')} />)
      ) : (
        <span className="usage-cost">
          ✦ ${dollars(total?.costUsd ?? 0)} · {formatTokens(tokens)}
        </span>
      )}
      {budget > 0 && (
        <span
          className={`budget-bar${percent >= 100 ? ' over' : percent >= 80 ? ' near' : ''}`}
          title={t('budget.gauge', { spent: dollars(total?.costUsd ?? 0), cap: dollars(budget) })}
        >
          <span className="budget-fill" style={{ width: `${Math.min(100, percent)}%` }} />
        </span>
      )}
      <button
        type="button"
        className={`plan-refresh${local.loading ? ' loading' : ''}`}
        title={t('sessions.refresh')}
        onClick={(e) => {
          e.stopPropagation();
          local.reloadPlans();
        }}
      >
        ⟳
      </button>
      {open && (
        <div className="usage-pop" onClick={(e) => e.stopPropagation()}>
          {local.plans.map((p) => (
            <PlanSection key={p.agent} plan={p} t={t} />
          ))}
          <div className="usage-pop-title">{t('usage.popTitle')}</div>
          <UsageLine name={t('usage.local')} usage={local.total} />
          {remote.rows.map((r) => (
            <UsageLine key={r.key} name={r.rest ? t('usage.otherFolders') : r.name} usage={r.usage} title={r.folder} />
          ))}
          <UsageLine name={t('usage.total')} usage={total} total />
        </div>
      )}
    </div>
  );
}

function PlanChip({ plan, weekTag }: { plan: PlanEntry; weekTag: string }) {
  const window = plan.session ?? plan.weekly!;
  return (
    <span className={`plan-chip pc-${plan.agent}`}>
      ✦ {agentLabel(plan.agent)} {Math.round(window.usedPercent)}%<small className="plan-tag">{plan.session ? '5h' : weekTag}</small>
    </span>
  );
}

function PlanSection({ plan, t }: { plan: PlanEntry; t: ReturnType<typeof useTranslate> }) {
  const head = `${agentLabel(plan.agent)}${plan.plan ? ` ${upperFirst(plan.plan)}` : ''} · ${t('usage.planTitle')}`;
  return (
    <>
      <div className={`usage-pop-title pt-${plan.agent}`}>{head}</div>
      {plan.session && <PlanRow name={t('usage.plan5h')} window={plan.session} t={t} />}
      {plan.weekly && <PlanRow name={t('usage.planWeek')} window={plan.weekly} t={t} />}
    </>
  );
}

function PlanRow({ name, window, t }: { name: string; window: PlanWindow; t: ReturnType<typeof useTranslate> }) {
  const p = Math.round(window.usedPercent);
  return (
    <div className="usage-plan-row">
      <span className="usage-plan-name">{name}</span>
      <span className="usage-plan-bar">
        <span className={`bar-fill${p >= 90 ? ' hot' : p >= 70 ? ' warm' : ''}`} style={{ width: `${Math.min(100, p)}%` }} />
      </span>
      <span className="usage-plan-pct">{p}%</span>
      {window.resetsAtMs !== null && <span className="usage-plan-reset">{t('usage.resets', { time: clock(window.resetsAtMs) })}</span>}
    </div>
  );
}

function UsageLine({ name, usage, title, total }: { name: string; usage: UsageTotals | null; title?: string; total?: boolean }) {
  return (
    <div className={`usage-pop-row${total ? ' total' : ''}`} title={title}>
      <span className="usage-pop-name">{name}</span>
      <span className="usage-pop-cost">${dollars(usage?.costUsd ?? 0)}</span>
      <span className="usage-pop-tok">{formatTokens(usage ? tokenTotal(usage) : 0)}</span>
    </div>
  );
}
