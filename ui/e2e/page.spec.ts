import { expect, test } from './fixtures';
import { makeHome, runProgram } from './host';

test('the page loads with the token and is refused without it', async ({ page, request, hosts }) => {
  const host = await hosts.start(['--multi']);
  expect((await request.get(`${host.origin}/`)).status()).toBe(403);
  expect((await request.get(`${host.origin}/?token=${'0'.repeat(64)}`)).status()).toBe(403);
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const response = await page.goto(host.url);
  expect(response?.status()).toBe(200);
  await expect(page.getByTestId('app-root')).toBeVisible();
  expect(errors).toEqual([]);
});

test('the start folder and the folder of a later launch each open a local tab', async ({ page, hosts }) => {
  const env = makeHome();
  const host = await hosts.start(['--cwd', '/tmp/e2e-start'], env);
  await page.goto(host.url);
  const titles = page.locator('.toptabs .ttab-title');
  await expect(titles).toHaveText(['e2e-start']);
  const second = await runProgram(['--cwd', '/tmp/x'], env);
  expect(second.code).toBe(0);
  await expect(titles).toHaveText(['e2e-start', 'x']);
});

test('a WebSocket from a foreign origin or with a wrong token is refused', async ({ page, hosts }) => {
  const host = await hosts.start(['--multi']);
  await page.goto(host.url);
  const opens = await page.evaluate(
    async ({ origin, token }) => {
      const attempt = (address: string) =>
        new Promise<boolean>((done) => {
          const ws = new WebSocket(address);
          ws.onopen = () => {
            ws.close();
            done(true);
          };
          ws.onerror = () => done(false);
        });
      const base = origin.replace('http://', 'ws://');
      return {
        right: await attempt(`${base}/ws?token=${token}`),
        wrong: await attempt(`${base}/ws?token=${'f'.repeat(64)}`),
        none: await attempt(`${base}/ws`),
      };
    },
    { origin: host.origin, token: host.token },
  );
  expect(opens).toEqual({ right: true, wrong: false, none: false });

  // The same request from another site's page: the host must refuse the upgrade.
  const foreign = await hosts.start(['--multi']);
  await page.goto(foreign.url);
  const fromForeign = await page.evaluate(
    ({ origin, token }) =>
      new Promise<boolean>((done) => {
        const ws = new WebSocket(`${origin.replace('http://', 'ws://')}/ws?token=${token}`);
        ws.onopen = () => done(true);
        ws.onerror = () => done(false);
      }),
    { origin: host.origin, token: host.token },
  );
  expect(fromForeign).toBe(false);
});

test('local storage survives a restart of the host on the same port', async ({ page, hosts }) => {
  const env = makeHome();
  const first = await hosts.start(['--multi', '--port', '4391'], env);
  await page.goto(first.url);
  await page.evaluate(() => localStorage.setItem('quorvane.e2e', 'kept'));
  await first.stop();
  const second = await hosts.start(['--multi', '--port', '4391'], env);
  await page.goto(second.url);
  expect(await page.evaluate(() => localStorage.getItem('quorvane.e2e'))).toBe('kept');
});
