// The agent-state hook: a POSIX sh script the agent runs on each of its hook events, which tells
// the pane the agent's state through OSC 9999, and the text typed into a pane's shell to install
// it (and register it in ~/.claude/settings.json) or to remove it again.

export const HOOK_PATH = '"$HOME/.quorvane/agent-hook.sh"';

export const HOOK_SCRIPT = `#!/bin/sh
# Quorvane agent-state hook: reports the agent's state to the terminal the agent runs in.
event="$1"
input=$(cat 2>/dev/null)
case "$event" in
  UserPromptSubmit|PostToolUse) state=working ;;
  PreToolUse)
    case "$input" in
      *AskUserQuestion*) state=waiting ;;
      *) state=working ;;
    esac ;;
  Notification) state=waiting ;;
  Stop) state=done ;;
  *) exit 0 ;;
esac
field() {
  printf '%s\\n' "$input" 2>/dev/null | sed -n "s/.*\\"$1\\"[[:space:]]*:[[:space:]]*\\"\\([^\\"]*\\)\\".*/\\1/p" 2>/dev/null | tail -n 1 | cut -c "1-$2"
}
sid=$(field session_id 128)
cwd=$(field cwd 512)
say() {
  { printf '\\033]9999;quorvane;%s;%s;%s\\007' "$state" "$sid" "$cwd" > "$1"; } 2>/dev/null
}
say /dev/tty && exit 0
# The agent runs its hooks in a session of their own, without a terminal: the message goes to the
# terminal of the nearest process above that has one, the agent's, which is the pane's. The master
# side that a terminal program holds is no such terminal.
pid=$$
hops=0
while [ "$hops" -lt 32 ] && [ "$pid" -gt 1 ] 2>/dev/null; do
  for fd in 0 1 2; do
    dev=$(readlink "/proc/$pid/fd/$fd" 2>/dev/null)
    case "$dev" in
      /dev/pts/[0-9]*|/dev/tty[0-9]*) [ -c "$dev" ] && say "$dev" && exit 0 ;;
    esac
  done
  parent=
  while read -r key value; do
    [ "$key" = PPid: ] && parent=$value && break
  done 2>/dev/null < "/proc/$pid/status"
  pid=$parent
  hops=$((hops + 1))
done
exit 0
`;

type Group = [event: string, matcher: string | null];

const GROUPS: Group[] = [
  ['UserPromptSubmit', null],
  ['PreToolUse', '*'],
  ['PostToolUse', '*'],
  ['Notification', null],
  ['Stop', null],
];

/** The command registered for one event: a missing or failing script never fails the agent. */
export function hookCommand(event: string): string {
  return `{ sh ${HOOK_PATH} ${event} || cat > /dev/null; } 2>/dev/null || true`;
}

function settingsProgram(install: boolean): string {
  const triples = install ? GROUPS.map(([event, matcher]) => [event, matcher, hookCommand(event)]) : [];
  return `import json, os, sys
TRIPLES = json.loads(r'''${JSON.stringify(triples)}''')
path = os.path.expanduser("~/.claude/settings.json")
def fail(why):
    sys.exit("[Quorvane] " + path + " left unchanged: " + why)
try:
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
except FileNotFoundError:
    data = {}
except (OSError, ValueError) as e:
    fail(str(e))
if not isinstance(data, dict):
    fail("not a JSON object")
hooks = data.get("hooks", {})
if not isinstance(hooks, dict) or not all(isinstance(v, list) for v in hooks.values()):
    fail("unexpected shape of hooks")
for event in list(hooks):
    kept = []
    for group in hooks[event]:
        if isinstance(group, dict) and isinstance(group.get("hooks"), list):
            rest = [h for h in group["hooks"] if not (isinstance(h, dict) and ".quorvane/agent-hook" in str(h.get("command", "")))]
            if not rest:
                continue
            group = dict(group, hooks=rest)
        kept.append(group)
    if kept:
        hooks[event] = kept
    else:
        del hooks[event]
for event, matcher, command in TRIPLES:
    group = {"hooks": [{"type": "command", "command": command, "timeout": 10}]}
    if matcher is not None:
        group["matcher"] = matcher
    hooks.setdefault(event, []).append(group)
if hooks:
    data["hooks"] = hooks
else:
    data.pop("hooks", None)
tmp = path + ".quorvane.tmp"
try:
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(data, f, indent=2)
    os.replace(tmp, path)
except OSError as e:
    try:
        os.remove(tmp)
    except OSError:
        pass
    fail(str(e))
print("[Quorvane] hooks ${install ? 'installed' : 'removed'}: " + path)
`;
}

const python = (install: boolean) => `python3 - <<'QUORVANE_PY'\n${settingsProgram(install)}QUORVANE_PY\n`;

/** The text typed into a pane's shell to install the hook, or with `remove` to unregister it. */
export function agentHookScript(remove: boolean): string {
  if (remove) return python(false);
  return (
    `mkdir -p "$HOME/.quorvane" && cat > ${HOOK_PATH} <<'QUORVANE_SH'\n` +
    HOOK_SCRIPT +
    'QUORVANE_SH\n' +
    `chmod +x ${HOOK_PATH} && ` +
    python(true)
  );
}
