#!/bin/sh
# run_with_weston.sh TEST [ARGS...]: runs TEST as a client of a private
# Wayland compositor through Qt's wayland platform plugin: weston (pixman
# renderer, screenshots allowed) with its X11 back end on a private X
# server, so that keys typed with xdotool reach the client through the
# compositor's own seat (weston's headless back end has no way to type).
# Exits 77 (skipped) when weston, its screenshot client or xvfb-run is
# missing.
set -u
HARNESS=run_with_weston
. "$(dirname "$0")/harness.sh"
if [ -z "${ORVALO_WESTON_INSIDE:-}" ]; then
  need_tools xvfb-run xdotool weston weston-screenshooter
  ORVALO_WESTON_INSIDE=1 exec xvfb-run -a -s "-screen 0 1400x900x24" sh "$0" "$@"
fi

runtime=$(mktemp -d)
chmod 700 "$runtime"
cleanup() { rm -rf "$runtime"; }
socket="orvalo-$$"
XDG_RUNTIME_DIR=$runtime weston --backend=x11-backend.so --use-pixman --debug --idle-time=0 \
  --width=1280 --height=800 --socket="$socket" >"$runtime/weston.log" 2>&1 &
weston_pid=$!
wait_until "$weston_pid" "$runtime/weston.log" 1 weston test -S "$runtime/$socket"
sleep 1  # its desktop shell draws the background and the panel

XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland "$@"
status=$?
end_daemon "$weston_pid"
cleanup
exit $status
