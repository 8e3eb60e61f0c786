// @vitest-environment jsdom
import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { describe, expect, it } from 'vitest';
import { useDocumentLanguage } from '../../src/app/effects';
import { useStore } from '../../src/store';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe('the document language', () => {
  it('follows every change of the chosen language', async () => {
    function Probe() {
      useDocumentLanguage();
      return null;
    }
    const root = createRoot(document.createElement('div'));
    await act(async () => useStore.getState().setLocale('ja'));
    await act(async () => root.render(createElement(Probe)));
    expect(document.documentElement.lang).toBe('ja');
    for (const locale of ['zh', 'en', 'ko']) {
      await act(async () => useStore.getState().setLocale(locale));
      expect(document.documentElement.lang).toBe(locale);
    }
    act(() => root.unmount());
  });
});
