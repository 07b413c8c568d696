# What the run_with_*.sh wrappers share: sourced by sh, after HARNESS is set
# to the wrapper's name (the prefix of its messages).

# need_tools TOOL...: exits 77 (skipped) unless every tool is installed.
need_tools() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "$HARNESS: $tool is not installed; skipped" >&2
      exit 77
    fi
  done
}

# wait_until PID LOG STATUS WHAT CMD...: waits up to 10 s for CMD to succeed
# while the daemon PID runs. When it does not, shows the daemon's output
# (LOG), ends it, calls the wrapper's cleanup and exits with STATUS (77:
# skipped), saying that WHAT did not start.
wait_until() {
  wait_pid=$1 wait_log=$2 wait_status=$3 wait_what=$4
  shift 4
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$wait_pid" 2>/dev/null; then
      if [ "$wait_status" -eq 77 ]; then wait_what="$wait_what did not start; skipped"; else wait_what="$wait_what did not start"; fi
      echo "$HARNESS: $wait_what. Its output:" >&2
      cat "$wait_log" >&2
      kill "$wait_pid" 2>/dev/null
      cleanup
      exit "$wait_status"
    fi
    sleep 0.1
  done
}

# end_daemon PID: ends the daemon and waits for it.
end_daemon() {
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}
