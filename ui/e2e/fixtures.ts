// The browser tests' `test`: every page starts as a returning user's, past the first-start
// wizard, which would otherwise cover the window the tests look at. The wizard's own tests use
// `firstStartTest`, whose pages start with empty storage.
//
// Both give a test `hosts`: each host it starts is stopped when the test ends, passed or failed.
import { test as base } from '@playwright/test';
import { startHost, type Host } from './host';

export { expect } from '@playwright/test';

export interface Hosts {
  /** `startHost`'s arguments; the host is stopped at the end of the test (at once if stopped before). */
  start(...args: Parameters<typeof startHost>): Promise<Host>;
}

export const firstStartTest = base.extend<{ hosts: Hosts }>({
  // eslint-disable-next-line no-empty-pattern
  hosts: async ({}, use) => {
    const started: Host[] = [];
    await use({
      start: async (...args) => {
        const host = await startHost(...args);
        started.push(host);
        return host;
      },
    });
    for (const host of started.reverse()) await host.stop();
  },
});

export const test = firstStartTest.extend({
  context: async ({ context }, use) => {
    await context.addInitScript(() => localStorage.setItem('quorvane.onboarded', '1'));
    await use(context);
  },
});
