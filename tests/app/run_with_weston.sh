#!/bin/sh
# run_with_weston.sh TEST [ARGS...]: runs TEST as a client of a private
# Wayland compositor through Qt's wayland platform plugin: weston (pixman
# renderer, screenshots allowed) with its X11 back end on a private X
# server, so that keys typed with xdotool reach the client through the
# compositor's own seat (weston's headless back end has no way to type).
# Exits 77 (skipped) when weston, its screenshot client or xvfb-run is
# missing.
set -u
if [ -z "${ORVALO_WESTON_INSIDE:-}" ]; then
  for tool in xvfb-run xdotool weston weston-screenshooter; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "run_with_weston: $tool is not installed; skipped" >&2
      exit 77
    fi
  done
  ORVALO_WESTON_INSIDE=1 exec xvfb-run -a -s "-screen 0 1400x900x24" sh "$0" "$@"
fi

runtime=$(mktemp -d)
chmod 700 "$runtime"
socket="orvalo-$$"
XDG_RUNTIME_DIR=$runtime weston --backend=x11-backend.so --use-pixman --debug --idle-time=0 \
  --width=1280 --height=800 --socket="$socket" >"$runtime/weston.log" 2>&1 &
weston_pid=$!
tries=0
until [ -S "$runtime/$socket" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ] || ! kill -0 "$weston_pid" 2>/dev/null; then
    echo "run_with_weston: weston did not start. Its output:" >&2
    cat "$runtime/weston.log" >&2
    kill "$weston_pid" 2>/dev/null
    rm -rf "$runtime"
    exit 1
  fi
  sleep 0.1
done
sleep 1  # its desktop shell draws the background and the panel

XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland "$@"
status=$?
kill "$weston_pid" 2>/dev/null
wait "$weston_pid" 2>/dev/null
rm -rf "$runtime"
exit $status
