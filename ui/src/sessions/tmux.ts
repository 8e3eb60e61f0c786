export const TMUX_INSTALL =
  'sudo apt-get install -y tmux || sudo dnf install -y tmux || sudo yum install -y tmux || sudo apk add tmux || sudo pacman -S --noconfirm tmux';

const SUBCOMMANDS = new Set(['new', 'new-session', 'a', 'attach', 'attach-session']);
const OPTIONS_WITH_VALUE = new Set(['-s', '-c', '-t', '-n']);

/** A start-up command with its tmux wrapper taken off: "tmux new -A -s main claude" gives "claude". */
export function withoutTmux(command: string): string {
  const words = command.trim().split(/\s+/).filter((w) => w !== '');
  if (words[0] !== 'tmux') return command;
  let i = 1;
  if (i < words.length && SUBCOMMANDS.has(words[i])) i += 1;
  while (i < words.length && words[i].startsWith('-')) i += OPTIONS_WITH_VALUE.has(words[i]) ? 2 : 1;
  return words.slice(i).join(' ');
}
