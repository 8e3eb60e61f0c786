import type { Page } from '@playwright/test';

// Pane text is read from the page, so the terminal must draw into the DOM: the GPU renderer draws
// on a canvas the page cannot read.
export async function englishWithoutWebgl(page: Page) {
  await page.addInitScript(() => {
    // The texts the tests look for are the English ones.
    localStorage.setItem('quorvane.locale', 'en');
    const original = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, type: string, ...rest: unknown[]) {
      if (String(type).startsWith('webgl')) return null;
      return (original as (...a: unknown[]) => unknown).call(this, type, ...rest);
    } as typeof original;
  });
}
