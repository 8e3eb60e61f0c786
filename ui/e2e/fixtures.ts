// The browser tests' `test`: every page starts as a returning user's, past the first-start
// wizard, which would otherwise cover the window the tests look at. The wizard's own tests use
// the plain `test` of Playwright and start with empty storage.
import { test as base } from '@playwright/test';

export { expect } from '@playwright/test';

export const test = base.extend({
  context: async ({ context }, use) => {
    await context.addInitScript(() => localStorage.setItem('quorvane.onboarded', '1'));
    await use(context);
  },
});
