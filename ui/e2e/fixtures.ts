// The browser tests' `test`: every page starts as a returning user's, past the first-start
// wizard, which would otherwise cover the window the tests look at. The wizard's own tests use
// `firstStartTest`, whose pages start with empty storage.
//
// Both give a test `hosts`: each host it starts is stopped when the test ends, passed or failed,
// and so is what the test hands it to put away after them.
import { test as base } from '@playwright/test';
import { startHost, type Host } from './host';

export { expect } from '@playwright/test';

export interface Hosts {
  /** `startHost`'s arguments; the host is stopped at the end of the test (at once if stopped before). */
  start(...args: Parameters<typeof startHost>): Promise<Host>;
  /**
   * Runs `cleanup` at the end of the test, for what a host uses: an sshd it connects to, a folder
   * it reads. Hosts and cleanups are undone newest first, so a host started after its sshd is
   * stopped before it.
   */
  defer(cleanup: () => unknown): void;
}

export const firstStartTest = base.extend<{ hosts: Hosts }>({
  // eslint-disable-next-line no-empty-pattern
  hosts: async ({}, use) => {
    const undo: (() => unknown)[] = [];
    await use({
      start: async (...args) => {
        const host = await startHost(...args);
        undo.push(() => host.stop());
        return host;
      },
      defer: (cleanup) => void undo.push(cleanup),
    });
    for (const step of undo.reverse()) await step();
  },
});

export const test = firstStartTest.extend({
  context: async ({ context }, use) => {
    await context.addInitScript(() => localStorage.setItem('quorvane.onboarded', '1'));
    await use(context);
  },
});
