#!/bin/sh
# run_with_dunst.sh TEST [ARGS...]: runs TEST on a private session bus whose
# notification service is a real dunst, drawn on a private X server.
# Exits 77 (skipped) when dunst cannot be started.
set -u
HARNESS=run_with_dunst
. "$(dirname "$0")/harness.sh"
if [ -z "${ORVALO_DUNST_INSIDE:-}" ]; then
  need_tools dbus-run-session xvfb-run dunst
  ORVALO_DUNST_INSIDE=1 exec dbus-run-session -- xvfb-run -a sh "$0" "$@"
fi

log=$(mktemp)
cleanup() { rm -f "$log"; }
dunst >"$log" 2>&1 &
dunst_pid=$!
has_owner() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications 2>/dev/null | grep -q true
}
wait_until "$dunst_pid" "$log" 77 dunst has_owner

"$@"
status=$?
end_daemon "$dunst_pid"
cleanup
exit $status
