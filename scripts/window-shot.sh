#!/usr/bin/env bash
# Saves docs/window.png and docs/tray.png: the real orvalo window on a
# private X server with a system tray (trayer), two seconds after Start on
# a colour job on a picture in an ordinary home folder (finished by then,
# its result on the preview), driven with xdotool (Enter presses Start);
# then the tray with the icon and the balloon that the pointer over the
# icon brings. Run after a build; BUILD_DIR names the
# build folder (default build). The settings file beside the program is set
# up for the job and put back afterwards.
#
# The picture lies in /home/alice/Pictures on a private tmpfs over /home
# that only this script's processes see (unshare, as root); where that is
# not allowed, in ~/Pictures, removed again afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
bin="$PWD/$build/bin"
[ -x "$bin/orvalo" ] || { echo "no $bin/orvalo: build first" >&2; exit 1; }
if [ -z "${ORVALO_SHOT_INSIDE:-}" ]; then
  if [ "$(id -u)" -eq 0 ] &&
    ORVALO_SHOT_INSIDE=home unshare --mount --propagation private "$0" "$@"; then
    exit 0
  fi
  ORVALO_SHOT_INSIDE=user exec "$0" "$@"
fi
if [ "$ORVALO_SHOT_INSIDE" = home ]; then
  mount -t tmpfs tmpfs /home
  pictures=/home/alice/Pictures
else
  pictures="$HOME/Pictures"
fi
mkdir -p "$pictures"
picture="$pictures/harbour.jpg"
cp "$bin/sample.jpg" "$picture"
work=$(mktemp -d)
trap 'rm -rf "$work"; rm -f "$picture" "$pictures/Orvalo_harbour.jpg"' EXIT
ini="$bin/Orvalo.ini"
[ -f "$ini" ] && cp "$ini" "$work/saved.ini"
cat >"$ini" <<INI
[Conf]
FromFile=$picture
ToFile=$pictures/Orvalo_harbour.jpg
EyeType=6
Priority=2
DoEye=1
DoGray=0
Cross=1
Accuratelly=1
[Window]
Width=752
Height=525
Left=0
Top=0
INI
export ORVALO_BIN="$bin" WINDOW_SHOT="$PWD/docs/window.png" TRAY_SHOT="$PWD/docs/tray.png"
# No session bus: the balloon is the tray's own.
DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent xvfb-run -a -s "-screen 0 900x620x24" bash -c '
  trayer --edge top --align right --widthtype pixel --width 120 --height 32 --transparent false \
    --tint 0x303030 --SetDockType true & tray=$!
  sleep 1
  "$ORVALO_BIN/orvalo" & pid=$!
  sleep 7   # the splash, also captioned "Orvalo", has gone
  win=$(xdotool search --sync --onlyvisible --name "^Orvalo$" | head -n1)
  xdotool windowfocus --sync "$win" key Return
  sleep 2
  import -window "$win" "$WINDOW_SHOT"
  # The pointer onto the icon, and on it again four seconds later.
  # The icon: the window of the program that trayer embedded (at 0,0 in its
  # socket), with its place on the screen.
  set -- $(xwininfo -root -tree |
    sed -n "s/.*(\"orvalo\" \"orvalo\")  \([0-9]*\)x\([0-9]*\)+0+0  +\([0-9]*\)+\([0-9]*\)\$/\1 \2 \3 \4/p" |
    awk "{ print int(\$3 + \$1 / 2), int(\$4 + \$2 / 2); exit }")
  xdotool mousemove "$1" "$2"
  sleep 4
  xdotool mousemove "$(($1 + 1))" "$2"
  sleep 1
  import -window root -crop 520x160+380+0 "$TRAY_SHOT"
  xdotool mousemove 10 600
  xdotool key --window "$win" Return   # Abort
  sleep 1
  xdotool key --window "$win" Escape   # Close
  wait "$pid"
  kill "$tray"
'
if [ -f "$work/saved.ini" ]; then cp "$work/saved.ini" "$ini"; else rm -f "$ini"; fi
echo "Wrote docs/window.png and docs/tray.png"
