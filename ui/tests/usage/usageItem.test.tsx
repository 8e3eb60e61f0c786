// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Settings } from '../../src/model';
import { useStore } from '../../src/store';
import { UsageItem } from '../../src/usage';
import { recordedPage } from '../recordedPage';
import { DEFAULT_SETTINGS } from '../agents/harness';

const page = recordedPage();
const zero = { input: 0, output: 0, cacheRead: 0, cacheWrite: 0, costUsd: 0, messages: 0, found: true };

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

async function show(settings: Partial<Settings>) {
  act(() =>
    useStore.setState({ locale: 'en', settings: { ...DEFAULT_SETTINGS, ...settings }, projects: [], tabs: [], servers: [], toastMsg: null }),
  );
  await act(async () => page.root.render(<UsageItem />));
  await act(async () => vi.advanceTimersByTimeAsync(3_000));
}

describe('usage item', () => {
  it('a plan with only a weekly window shows its chip with the weekly tag and its popover row', async () => {
    page.answers.agent_plans = () => [{ agent: 'codex', plan: 'plus', session: null, weekly: { usedPercent: 72.4, resetsAtMs: null } }];
    await show({});
    expect(page.host.querySelector('.plan-chip.pc-codex')?.textContent).toBe('✦ Codex 72%wk');
    await act(async () => page.host.querySelector<HTMLElement>('.usage')!.click());
    expect(page.host.querySelector('.usage-pop-title.pt-codex')?.textContent).toBe('Codex Plus · Plan usage (rate limits)');
    expect([...page.host.querySelectorAll('.usage-plan-name')].map((e) => e.textContent)).toEqual(['Weekly']);
    expect(page.host.querySelector('.usage-plan-bar .bar-fill')?.className).toBe('bar-fill warm');
  });

  it('without plans shows cost and tokens; with remote usage off the popover lists only local and total', async () => {
    page.answers.usage_report = () => ({ total: { ...zero, costUsd: 1.5, input: 1_200_000, messages: 3 }, byProject: [] });
    await show({ remoteUsage: false, budgetUsd: 0 } as Partial<Settings>);
    expect(page.host.querySelector('.usage-cost')?.textContent).toBe('✦ $1.50 · 1.2M');
    expect(page.host.querySelector('.budget-bar')).toBeNull();
    await act(async () => page.host.querySelector<HTMLElement>('.usage')!.click());
    const rows = [...page.host.querySelectorAll('.usage-pop-row')].map((r) => r.textContent);
    expect(rows).toEqual(['Local (this computer)$1.501.2M', 'Total$1.501.2M']);
    await act(async () => page.host.querySelector<HTMLElement>('.plan-refresh')!.click());
    expect(page.host.querySelector('.usage-pop')).not.toBeNull();
  });

  it('a budget passed while the window has the focus is told as a toast, once', async () => {
    vi.spyOn(document, 'hasFocus').mockReturnValue(true);
    page.answers.usage_report = () => ({ total: { ...zero, costUsd: 8, messages: 1 }, byProject: [] });
    await show({ budgetUsd: 10 } as Partial<Settings>);
    expect(useStore.getState()).toMatchObject({
      toastMsg: 'Past 80% of the budget — Everything — $8.00 in the last 24h of $10.00',
      toastVariant: 'info',
    });
    expect(page.host.querySelector('.budget-bar')?.className).toBe('budget-bar near');
    act(() => useStore.setState({ toastMsg: null }));
    await act(async () => vi.advanceTimersByTimeAsync(30_000));
    expect(useStore.getState().toastMsg).toBeNull();
  });
});
