// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTranslate } from '../../src/store';
import { ToastView } from '../../src/overlays';
import { useStore } from '../../src/store';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
beforeEach(() => {
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
});

function Label() {
  const t = useTranslate();
  return <span>{t('common.cancel')}</span>;
}

describe('views over the store', () => {
  it('switching the language redraws at once', () => {
    act(() => root.render(<Label />));
    act(() => useStore.getState().setLocale('en'));
    expect(host.textContent).toBe('Cancel');
    act(() => useStore.getState().setLocale('ja'));
    expect(host.textContent).toBe('キャンセル');
    expect(localStorage.getItem('quorvane.locale')).toBe('ja');
  });

  it('a toast leaves for 200 ms after its message is cleared', () => {
    vi.useFakeTimers();
    act(() => root.render(<ToastView />));
    act(() => useStore.getState().showToast('Saved', 1000, 'success'));
    expect(host.querySelector('.toast')?.className).toBe('toast toast-success');
    expect(host.querySelector('.toast-text')?.textContent).toBe('Saved');
    act(() => vi.advanceTimersByTime(1000));
    expect(host.querySelector('.toast')?.className).toBe('toast toast-success leaving');
    act(() => vi.advanceTimersByTime(200));
    expect(host.querySelector('.toast')).toBeNull();
  });

  it('a suppressed toast draws nothing', () => {
    act(() => root.render(<ToastView suppressed />));
    act(() => useStore.getState().showToast('Hidden', 0));
    expect(host.querySelector('.toast')).toBeNull();
  });
});
