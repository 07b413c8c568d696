#!/bin/sh
# run_with_tray.sh TEST [ARGS...]: runs TEST on a private X server with a
# real system tray, Debian's trayer docked along the top edge, and no
# session bus (so no notification service: balloons take the tray's own
# messages). Exits 77 (skipped) when trayer or xvfb-run is missing.
set -u
if [ -z "${ORVALO_TRAY_INSIDE:-}" ]; then
  for tool in xvfb-run trayer xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "run_with_tray: $tool is not installed; skipped" >&2
      exit 77
    fi
  done
  ORVALO_TRAY_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x800x24" sh "$0" "$@"
fi

log=$(mktemp)
trayer --edge top --align right --widthtype pixel --width 120 --height 32 --transparent false \
  --tint 0x303030 --SetDockType true >"$log" 2>&1 &
trayer_pid=$!
# trayer's panel is up (the test itself waits for the tray's selection).
tries=0
until [ -n "$(xdotool search --class trayer 2>/dev/null)" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ] || ! kill -0 "$trayer_pid" 2>/dev/null; then
    echo "run_with_tray: trayer did not start. Its output:" >&2
    cat "$log" >&2
    rm -f "$log"
    kill "$trayer_pid" 2>/dev/null
    exit 1
  fi
  sleep 0.1
done

# No session bus: no notification service can answer.
DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/orvalo-no-bus "$@"
status=$?
kill "$trayer_pid" 2>/dev/null
wait "$trayer_pid" 2>/dev/null
rm -f "$log"
exit $status
