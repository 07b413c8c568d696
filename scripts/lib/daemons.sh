# Helpers for scripts that start private daemons and end them by their pid
# files (local-slurm.sh, local-sshd.sh). Sourced by bash; DAEMONS_NAME is
# the prefix of their messages.

# A TCP port on 127.0.0.1 that nothing listens on now.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Whether process $1 still runs (a zombie that its parent has not yet
# reaped has ended).
running() {
  local state
  state=$(sed -n 's/^[0-9]* (.*) \([A-Za-z]\).*/\1/p' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# The pid in pid file $1 when that process is still the daemon we started,
# known by text $2 in its command line (arguments joined by spaces, one
# after the last), else nothing: a stale pid file never ends a stranger.
daemon_pid() {
  local pid
  pid=$(cat "$1" 2>/dev/null) || return 0
  [[ "$pid" =~ ^[0-9]+$ ]] || return 0
  if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$2"; then echo "$pid"; fi
}

# end_daemons SECONDS TEXT PIDFILE...: TERM to each daemon of the pid files
# (known by TEXT, as in daemon_pid), then KILL to those still there after
# SECONDS.
end_daemons() {
  local tries=$(($1 * 10)) text=$2 pids=() pid f i
  shift 2
  for f in "$@"; do
    pid=$(daemon_pid "$f" "$text")
    [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && pids+=("$pid")
  done
  for pid in "${pids[@]}"; do
    for ((i = 0; i < tries; i++)); do
      running "$pid" || continue 2
      sleep 0.1
    done
    echo "${DAEMONS_NAME:-daemons}: pid $pid did not end on TERM; killing it" >&2
    kill -KILL "$pid" 2>/dev/null || true
  done
}
