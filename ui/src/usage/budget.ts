// Budget alerts: each budget is told once per level it climbs to.

export type BudgetLevel = 0 | 1 | 2;

export interface BudgetCheck {
  /** "all", or a project's path. */
  key: string;
  what: string;
  spent: number;
  cap: number;
}

export interface BudgetAlert extends BudgetCheck {
  level: 1 | 2;
}

export function budgetLevel(spent: number, cap: number): BudgetLevel {
  if (spent >= cap) return 2;
  if (spent >= 0.8 * cap) return 1;
  return 0;
}

/** Remembers the last level per budget; a fall lowers it, so a later rise alerts again. */
export function createBudgetWatch() {
  const levels = new Map<string, BudgetLevel>();
  return (checks: BudgetCheck[]): BudgetAlert[] => {
    const alerts: BudgetAlert[] = [];
    for (const check of checks) {
      if (check.cap <= 0) continue;
      const level = budgetLevel(check.spent, check.cap);
      const before = levels.get(check.key) ?? 0;
      levels.set(check.key, level);
      if (level > before) alerts.push({ ...check, level: level as 1 | 2 });
    }
    return alerts;
  };
}
