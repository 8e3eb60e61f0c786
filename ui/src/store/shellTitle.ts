/**
 * The title of a new plain local tab: the name of the shell it runs, the chosen one when the
 * settings name one ("/usr/bin/fish" → "fish", "pwsh.exe" → "pwsh"), else the login shell the
 * back end reported, else "Local" while that answer has not come.
 */
export function shellTitle(defaultShell: string | undefined, loginShell: string | null): string {
  const chosen = (defaultShell ?? '').trim();
  if (chosen) {
    const name = chosen.split(/[/\\]/).pop() ?? '';
    const bare = name.replace(/\.[^.]+$/, '');
    return bare || name || chosen;
  }
  return loginShell || 'Local';
}
