#!/usr/bin/env bash
# Saves docs/window.png: the real orvalo window on a private X server, in
# the middle of a colour job on the sample picture, driven with xdotool
# (Enter presses Start). Run after a build; BUILD_DIR names the build
# folder (default build). The settings file beside the program is set up
# for the job and put back afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
bin="$PWD/$build/bin"
out="$PWD/docs/window.png"
[ -x "$bin/orvalo" ] || { echo "no $bin/orvalo: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ini="$bin/Orvalo.ini"
[ -f "$ini" ] && cp "$ini" "$work/saved.ini"
cat >"$ini" <<INI
[Conf]
FromFile=$bin/sample.jpg
ToFile=$work/Orvalo_sample.jpg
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
export ORVALO_BIN="$bin" SHOT="$out"
xvfb-run -a -s "-screen 0 900x620x24" bash -c '
  "$ORVALO_BIN/orvalo" & pid=$!
  win=$(xdotool search --sync --onlyvisible --name "^Orvalo$" | head -n1)
  sleep 1
  xdotool windowfocus --sync "$win" key Return
  sleep 2
  import -window "$win" "$SHOT"
  xdotool key --window "$win" Return   # Abort
  sleep 1
  xdotool key --window "$win" Escape   # Close
  wait "$pid"
'
if [ -f "$work/saved.ini" ]; then cp "$work/saved.ini" "$ini"; else rm -f "$ini"; fi
echo "Wrote $out"
