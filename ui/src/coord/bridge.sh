#!/usr/bin/env bash
# quorvane: what agents in a remote pane run to reach the other Quorvane panes. A request travels
# as an escape sequence in this pane's own output; the answer comes back as a file written over
# the pane's SSH connection. Anything printed to the terminal could be a request, so each one is
# signed with a key that the application showing this pane makes for that one request and writes
# over its own connection where only this user can read it. A request kept in a log and shown
# again, in this pane or in another run's, finds no key there that signs it.
set -u

qv_dir="$HOME/.quorvane"
# How long to wait for the application to write a request's key.
qv_key_wait=10

qv_help() {
  cat >&2 <<'HELP'
quorvane — coordinate agents across Quorvane panes (remote pane)

USAGE:
  quorvane list
  quorvane servers
  quorvane read   <pane> [--tail N | --new] [--grep REGEX]
  quorvane prompt <pane> <text...> [--when now|ready|done] [--force]
  quorvane wait   <pane> [--state ready|working|done|idle] [--timeout SECS]
  quorvane spawn  --agent claude [--branch B] [--cwd DIR] [--task "..."]
                  [--name N] [--no-wait] [--remote SERVER|local]
  quorvane broadcast <text...> [--to NAME-REGEX]
  quorvane close  <pane>
  quorvane notify <text...>
  quorvane whoami | ping

Same verbs as the local CLI. Requests travel over this terminal, so they
only work in a pane that Quorvane is showing.

spawn opens the helper on this same host, in this same folder, unless you say
otherwise. --remote puts it on another machine: pass a saved server's name (or
id), or "local" for the computer running Quorvane — so a lead on a server can
open a helper back on your own desktop (make a page, open a browser, …).
HELP
}

qv_fail() {
  printf 'quorvane: %s\n' "$1" >&2
  exit "${2:-1}"
}

# Opens the pane's terminal on descriptor 3. Agents run their commands without a controlling
# terminal, so the nearest ancestor that has the pane's terminal open on 0, 1 or 2 stands in.
qv_find_terminal() {
  if { exec 3>/dev/tty; } 2>/dev/null; then return 0; fi
  local pid=$$ ppid fd target i
  for ((i = 0; i < 8; i++)); do
    ppid=$(sed -n 's/^PPid:[[:space:]]*//p' "/proc/$pid/status" 2>/dev/null) || return 1
    [[ "$ppid" =~ ^[0-9]+$ ]] && ((ppid > 1)) || return 1
    for fd in 0 1 2; do
      target=$(readlink "/proc/$ppid/fd/$fd" 2>/dev/null) || continue
      case "$target" in
        /dev/pts/* | /dev/tty[0-9]*)
          if { exec 3>"$target"; } 2>/dev/null; then return 0; fi
          ;;
      esac
    done
    pid=$ppid
  done
  return 1
}

# qv_opt VAR NAME DEFAULT ARGS...: the element after the first NAME, or DEFAULT.
# Its locals carry a prefix of their own, so that no caller's VAR is hidden by them.
qv_opt() {
  local _qv_var=$1 _qv_name=$2 _qv_value=$3
  shift 3
  while (($#)); do
    if [[ "$1" == "$_qv_name" ]]; then
      (($# > 1)) && _qv_value=$2
      break
    fi
    shift
  done
  printf -v "$_qv_var" '%s' "$_qv_value"
}

# qv_flag NAME ARGS...: true when any element is NAME.
qv_flag() {
  local name=$1 a
  shift
  for a in "$@"; do [[ "$a" == "$name" ]] && { printf true; return; }; done
  printf false
}

# qv_free_text FROM ARGS...: the elements from index FROM on that are no option, option value or
# flag, joined with single blanks, into qv_text.
qv_free_text() {
  local from=$1
  shift
  local -a args=("$@")
  local i=$from n=${#args[@]} out="" first=1
  while ((i < n)); do
    case "${args[i]}" in
      --when | --tail | --state | --timeout | --agent | --cwd | --task | --name | --grep | --to)
        ((i += 2))
        continue
        ;;
      --force | --no-wait)
        ((i += 1))
        continue
        ;;
    esac
    if ((first)); then out=${args[i]}; first=0; else out+=" ${args[i]}"; fi
    ((i += 1))
  done
  qv_text=$out
}

# qv_json VAR TEXT: TEXT as a JSON string, quoted by bash alone (python or jq may be missing).
qv_json() {
  local LC_ALL=C
  local _qv_s=$2 _qv_out='"' _qv_c _qv_code _qv_i
  for ((_qv_i = 0; _qv_i < ${#_qv_s}; _qv_i++)); do
    _qv_c=${_qv_s:_qv_i:1}
    case "$_qv_c" in
      '"') _qv_out+='\"' ;;
      '\') _qv_out+='\\' ;;
      $'\n') _qv_out+='\n' ;;
      $'\r') _qv_out+='\r' ;;
      $'\t') _qv_out+='\t' ;;
      *)
        printf -v _qv_code '%d' "'$_qv_c"
        if ((_qv_code >= 0 && _qv_code < 32)); then
          printf -v _qv_c '\\u%04x' "$_qv_code"
        fi
        _qv_out+=$_qv_c
        ;;
    esac
  done
  printf -v "$1" '%s"' "$_qv_out"
}

qv_need() {
  [[ -n "$2" ]] || qv_fail "$1" 2
}

# Reads the key at $1 into qv_key: a plain file (no link) that only its owner may read or write,
# holding 64 lower-case hexadecimal digits and nothing else.
qv_read_key() {
  local perms
  [[ -f "$1" && ! -L "$1" ]] || return 1
  perms=$(ls -ln "$1" 2>/dev/null) || return 1
  [[ "${perms:0:1}" == "-" && "${perms:4:6}" == "------" ]] || return 1
  qv_key=""
  IFS= read -r -N 65 qv_key 2>/dev/null <"$1"
  [[ "$qv_key" =~ ^[0-9a-f]{64}$ ]]
}

# qv_send PAYLOAD: one request sequence to the pane's terminal, wrapped for tmux inside tmux.
qv_send() {
  if [[ -n "${TMUX:-}" ]]; then
    printf '\033Ptmux;\033\033]9998;%s\007\033\\' "$1" >&3
  else
    printf '\033]9998;%s\007' "$1" >&3
  fi
}

qv_no_answer() {
  printf '%s\n' "quorvane: no answer from Quorvane." "  Is this pane still open, and is coordination enabled in Settings?" >&2
  exit 1
}

# qv_sign VAR TEXT: the SHA-256 of TEXT in lower-case hexadecimal, with whichever tool the host has.
# TEXT reaches the tool on its standard input, never on a command line.
qv_sign() {
  local _qv_sum
  if command -v sha256sum >/dev/null 2>&1; then
    _qv_sum=$(printf '%s' "$2" | sha256sum)
  elif command -v shasum >/dev/null 2>&1; then
    _qv_sum=$(printf '%s' "$2" | shasum -a 256)
  elif command -v openssl >/dev/null 2>&1; then
    _qv_sum=$(printf '%s' "$2" | openssl dgst -sha256)
    _qv_sum=${_qv_sum##*= }
  else
    qv_fail "needs sha256sum, shasum or openssl to sign its requests."
  fi
  _qv_sum=${_qv_sum%% *}
  [[ "$_qv_sum" =~ ^[0-9a-f]{64}$ ]] || qv_fail "could not sign the request."
  printf -v "$1" '%s' "$_qv_sum"
}

qv_main() {
  qv_find_terminal || qv_fail "can't reach this pane's terminal (is this a Quorvane pane?)."
  local verb=${1:-}
  if [[ -z "$verb" ]]; then
    qv_help
    exit 2
  fi
  shift
  local -a args=("$@")
  local pane=${args[0]:-} body budget=30 q1 q2 q3 q4 q5 q6 value text
  qv_text=""

  case "$verb" in
    list | servers | ping | whoami)
      body="{\"op\":\"$verb\""
      ;;
    read)
      qv_need "read needs a <pane>" "$pane"
      qv_json q1 "$pane"
      qv_opt value --tail 4000 "$@"
      qv_opt text --grep "" "$@"
      qv_json q2 "$text"
      body="{\"op\":\"read\",\"target\":$q1,\"tail\":$value,\"new\":$(qv_flag --new "$@"),\"grep\":$q2"
      ;;
    prompt)
      qv_need "prompt needs a <pane> and text" "$pane"
      qv_free_text 1 "$@"
      qv_need "prompt needs text" "$qv_text"
      qv_json q1 "$pane"
      qv_json q2 "$qv_text"
      qv_opt value --when now "$@"
      qv_json q3 "$value"
      body="{\"op\":\"prompt\",\"target\":$q1,\"text\":$q2,\"when\":$q3,\"force\":$(qv_flag --force "$@")"
      ;;
    wait)
      qv_need "wait needs a <pane>" "$pane"
      qv_json q1 "$pane"
      qv_opt value --state done "$@"
      qv_json q2 "$value"
      qv_opt value --timeout 600 "$@"
      [[ "$value" =~ ^[0-9]+$ ]] || qv_fail "--timeout needs whole seconds" 2
      budget=$((10#$value + 15))
      body="{\"op\":\"wait\",\"target\":$q1,\"state\":$q2,\"timeoutMs\":$((10#$value * 1000))"
      ;;
    spawn)
      qv_opt value --agent claude "$@"
      qv_json q1 "$value"
      qv_opt value --branch "" "$@"
      qv_json q2 "$value"
      qv_opt value --cwd "" "$@"
      qv_json q3 "$value"
      qv_opt value --task "" "$@"
      qv_json q4 "$value"
      qv_opt value --remote "" "$@"
      qv_json q5 "$value"
      qv_opt value --name "" "$@"
      qv_json q6 "$value"
      budget=200
      body="{\"op\":\"spawn\",\"agent\":$q1,\"branch\":$q2,\"cwd\":$q3,\"task\":$q4,\"remote\":$q5,\"name\":$q6,\"noWait\":$(qv_flag --no-wait "$@")"
      ;;
    close)
      qv_need "close needs a <pane>" "$pane"
      qv_json q1 "$pane"
      body="{\"op\":\"close\",\"target\":$q1"
      ;;
    broadcast)
      qv_free_text 0 "$@"
      qv_need "broadcast needs text" "$qv_text"
      qv_json q1 "$qv_text"
      qv_opt value --to "" "$@"
      qv_json q2 "$value"
      body="{\"op\":\"broadcast\",\"text\":$q1,\"to\":$q2"
      ;;
    notify)
      qv_free_text 0 "$@"
      qv_json q1 "$qv_text"
      body="{\"op\":\"notify\",\"text\":$q1"
      ;;
    *)
      qv_help
      exit 2
      ;;
  esac
  body+=",\"budget\":$budget,\"reply\":\"file\"}"

  local id="r$$$RANDOM$RANDOM" encoded mac
  encoded=$(printf '%s' "$body" | base64 | tr -d '\n')

  (umask 077 && mkdir -p "$qv_dir") 2>/dev/null
  qv_reply="$qv_dir/reply-$id"
  qv_key_file="$qv_dir/key-$id"
  if command -v flock >/dev/null 2>&1; then
    exec 9>"$qv_dir/.lock"
    flock -w 300 9 || qv_fail "another request is still using this pane."
    trap 'rm -f "$qv_reply" "$qv_key_file"' EXIT
  else
    local tries=0
    until mkdir "$qv_dir/.lock.d" 2>/dev/null; do
      ((tries += 1))
      ((tries >= 600)) && qv_fail "another request is still using this pane."
      sleep 0.5
    done
    trap 'rmdir "$qv_dir/.lock.d" 2>/dev/null; rm -f "$qv_reply" "$qv_key_file"' EXIT
  fi
  # An interrupt still runs the EXIT trap, so the lock, the key and the reply file go.
  trap 'exit 130' INT
  trap 'exit 143' TERM

  if [[ -n "${TMUX:-}" ]]; then
    local pass
    pass=$(tmux show -gv allow-passthrough 2>/dev/null) || pass=""
    if [[ "$pass" == "off" ]]; then
      printf '%s\n' "quorvane: tmux is set to block passthrough, so this pane cannot reach Quorvane." \
        "  Turn it on once, in tmux:  tmux set -g allow-passthrough on" >&2
      exit 1
    fi
  fi

  # Only a key the application writes after this request's own ask counts.
  rm -f "$qv_key_file"
  qv_send "qv-key;$id"
  local now deadline
  printf -v now '%(%s)T' -1
  deadline=$((now + qv_key_wait))
  until qv_read_key "$qv_key_file"; do
    printf -v now '%(%s)T' -1
    ((now >= deadline)) && qv_no_answer
    sleep 0.1
  done
  rm -f "$qv_key_file"
  # The key itself never goes to the terminal, whose output may be logged or shown.
  qv_sign mac "$qv_key;$id;$encoded;$qv_key"
  qv_send "qv-req;$id;$encoded;$mac"

  printf -v now '%(%s)T' -1
  deadline=$((now + budget))
  until [[ -e "$qv_reply" ]]; do
    printf -v now '%(%s)T' -1
    ((now >= deadline)) && qv_no_answer
    sleep 0.1
  done

  local status="" reply_text
  {
    IFS= read -r status || true
    reply_text=$(cat; printf x)
  } <"$qv_reply"
  reply_text=${reply_text%x}
  if [[ "$status" == "1" ]]; then
    [[ -n "$reply_text" ]] && printf '%s\n' "$reply_text"
    exit 0
  fi
  printf 'quorvane: %s\n' "${reply_text:-failed}" >&2
  exit 1
}

qv_main "$@"
