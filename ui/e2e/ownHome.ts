// The whole run, the tests and the browsers they launch, gets a home of its own: Chromium keeps a
// certificate store and caches in HOME, which must never be the running user's real one.
// The panes it opens are a user's terminals, not a build job's: the agent programs read the
// markers of a CI run (CI, CONTINUOUS_INTEGRATION, any CI_*) as "no one at the keyboard" and
// refuse to start their interactive screens, so the run goes without them.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const isCiMarker = (name: string) => name === 'CI' || name === 'CONTINUOUS_INTEGRATION' || name.startsWith('CI_');

export default function ownHome(): () => void {
  const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-run-home-'));
  process.env.HOME = home;
  for (const name of ['XDG_CONFIG_HOME', 'XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_STATE_HOME']) delete process.env[name];
  for (const name of Object.keys(process.env).filter(isCiMarker)) delete process.env[name];
  return () => rmSync(home, { recursive: true, force: true });
}
