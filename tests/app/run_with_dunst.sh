#!/bin/sh
# run_with_dunst.sh TEST [ARGS...]: runs TEST on a private session bus whose
# notification service is a real dunst, drawn on a private X server.
# Exits 77 (skipped) when dunst cannot be started.
set -u
if [ -z "${ORVALO_DUNST_INSIDE:-}" ]; then
  for tool in dbus-run-session xvfb-run dunst; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "run_with_dunst: $tool is not installed; skipped" >&2
      exit 77
    fi
  done
  ORVALO_DUNST_INSIDE=1 exec dbus-run-session -- xvfb-run -a sh "$0" "$@"
fi

log=$(mktemp)
dunst >"$log" 2>&1 &
dunst_pid=$!
has_owner() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications 2>/dev/null | grep -q true
}
tries=0
until has_owner; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ] || ! kill -0 "$dunst_pid" 2>/dev/null; then
    echo "run_with_dunst: dunst did not start; skipped. Its output:" >&2
    cat "$log" >&2
    rm -f "$log"
    kill "$dunst_pid" 2>/dev/null
    exit 77
  fi
  sleep 0.1
done

"$@"
status=$?
kill "$dunst_pid" 2>/dev/null
wait "$dunst_pid" 2>/dev/null
rm -f "$log"
exit $status
