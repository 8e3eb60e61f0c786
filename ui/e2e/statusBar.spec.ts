// The status bar in a real browser against `quorvane --serve` and a real sshd.
import { expect, test } from './fixtures';
import { backendCall, makeHome, startHost, withSecretService } from './host';
import { englishWithoutWebgl } from './pageSetup';
import { recordCommands } from './recordCommands';
import { startSshd } from './sshd';

test('a connected SSH pane shows its server\'s forwards and opens the first one', async ({ page }) => {
  const sshd = await startSshd();
  await englishWithoutWebgl(page);
  const host = await startHost(['--multi'], makeHome(), [withSecretService]);
  const sent = recordCommands(page);
  try {
    await page.goto(host.url);
    await expect(page.getByTestId('statusbar')).toContainText('no active session');
    await backendCall(page, host, 'trust_host_key', { host: '127.0.0.1', port: sshd.port, detail: sshd.hostKeyDetail });
    const forwards = [
      { localPort: 8080, remoteHost: 'localhost', remotePort: 80 },
      { localPort: 5173, remoteHost: 'localhost', remotePort: 5173 },
    ];
    const entry = { id: '', kind: 'ssh', name: 'rig', host: '127.0.0.1', port: sshd.port, user: sshd.user, auth: 'key', keyRef: sshd.clientKey, tags: [], forwards };
    await backendCall(page, host, 'save_server', { server: entry });
    await page.reload();
    await page.locator('.srow', { hasText: 'rig' }).click();
    const chip = page.locator('.statusbar .fwd-chip');
    await expect(chip).toHaveText('⇄ 8080 5173', { timeout: 20_000 });
    await expect(page.locator('.statusbar .status-badge')).toHaveText('connected');
    await chip.click();
    await expect.poll(() => sent.find((s) => s.cmd === 'plugin:opener|open_url')?.args).toEqual({ url: 'http://localhost:8080' });
  } finally {
    await host.stop();
    await sshd.stop();
  }
});
