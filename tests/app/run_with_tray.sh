#!/bin/sh
# run_with_tray.sh TEST [ARGS...]: runs TEST on a private X server with a
# real system tray, Debian's trayer docked along the top edge, and no
# session bus (so no notification service: balloons take the tray's own
# messages). Exits 77 (skipped) when trayer or xvfb-run is missing.
set -u
HARNESS=run_with_tray
. "$(dirname "$0")/harness.sh"
if [ -z "${ORVALO_TRAY_INSIDE:-}" ]; then
  need_tools xvfb-run trayer xdotool
  ORVALO_TRAY_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x800x24" sh "$0" "$@"
fi

log=$(mktemp)
cleanup() { rm -f "$log"; }
trayer --edge top --align right --widthtype pixel --width 120 --height 32 --transparent false \
  --tint 0x303030 --SetDockType true >"$log" 2>&1 &
trayer_pid=$!
# trayer's panel is up (the test itself waits for the tray's selection).
has_panel() { [ -n "$(xdotool search --class trayer 2>/dev/null)" ]; }
wait_until "$trayer_pid" "$log" 1 trayer has_panel

# No session bus: no notification service can answer.
DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/orvalo-no-bus "$@"
status=$?
end_daemon "$trayer_pid"
cleanup
exit $status
