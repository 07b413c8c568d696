#!/usr/bin/env bash
# Whole runs of the program as a user meets them: every run a fresh
# process of orvalo-cli (pictures, and videos per frame), against
# orvalo-bytiles, the same jobs through the tile-by-tile transform, in the
# same run. Runs are interleaved (straightforward, fast, straightforward,
# ...) so that both sides see the same load; the tables give medians of
# the wall time and its ratio, the ratio of processor time (user + system,
# all threads: the work, which other load on the machine hardly moves),
# the peak resident set of the fast runs, and whether the output files
# are byte for byte the same. Called by scripts/bench.sh; runs alone as
#
#   scripts/bench-runs.sh [--rounds N] [--only WHAT]   (BUILD_DIR as bench.sh)
#
# WHAT: pictures, videos or start (the start-up alone).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-bench}"
BIN="$BUILD_DIR/bin"
ROUNDS=5
ONLY=""
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) ROUNDS="$2"; shift 2 ;;
    --only) ONLY="$2"; shift 2 ;;
    *) shift ;;
  esac
done
if [ ! -x "$BIN/orvalo-bytiles-video" ] || [ -n "${BENCH_RUNS_BUILD:-}" ]; then
  bash "$ROOT/scripts/install-deps.sh" build bench
  cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DORVALO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target orvalo-cli orvalo-bytiles orvalo-bytiles-video bench_video >/dev/null
fi
WORK="$(mktemp -d "${TMPDIR:-/tmp}/orvalo-runs.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

# Wall seconds of one run of "$@" (output discarded); the peak resident
# set in KiB goes to $WORK/rss, the processor seconds (user + system, all
# threads) to $WORK/cpu.
run_once() {
  local t0 t1
  t0=$(date +%s%N)
  /usr/bin/time -f "%M %U %S" -o "$WORK/time" "$@" >/dev/null 2>&1
  t1=$(date +%s%N)
  awk '{ print $1 > "'"$WORK/rss"'"; print $2 + $3 > "'"$WORK/cpu"'" }' "$WORK/time"
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", (b - a) / 1e9 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One table row: NAME FRAMES OUTEXT INPUT OPTIONS...
# FRAMES 0 for a picture; for a video the times are divided by FRAMES.
compare() {
  local name="$1" frames="$2" ext="$3" input="$4"
  shift 4
  local refs=() fasts=() rcpu=() fcpu=() rss=0 r f ref="$BIN/orvalo-bytiles"
  [ "$frames" -gt 0 ] && ref="$BIN/orvalo-bytiles-video"
  for ((i = 0; i < ROUNDS; ++i)); do
    # Alternate which side runs first in a round.
    if ((i % 2 == 0)); then
      r=$(run_once "$ref" --quiet "$@" "$input" "$WORK/ref.$ext")
      rcpu+=("$(cat "$WORK/cpu")")
      f=$(run_once "$BIN/orvalo-cli" --quiet "$@" "$input" "$WORK/fast.$ext")
      fcpu+=("$(cat "$WORK/cpu")")
    else
      f=$(run_once "$BIN/orvalo-cli" --quiet "$@" "$input" "$WORK/fast.$ext")
      fcpu+=("$(cat "$WORK/cpu")")
      rss=$(cat "$WORK/rss")
      r=$(run_once "$ref" --quiet "$@" "$input" "$WORK/ref.$ext")
      rcpu+=("$(cat "$WORK/cpu")")
    fi
    [ "$rss" = 0 ] && rss=$(cat "$WORK/rss") || true
    refs+=("$r")
    fasts+=("$f")
  done
  local rm fm rc fc same="yes"
  rm=$(printf '%s\n' "${refs[@]}" | median)
  fm=$(printf '%s\n' "${fasts[@]}" | median)
  rc=$(printf '%s\n' "${rcpu[@]}" | median)
  fc=$(printf '%s\n' "${fcpu[@]}" | median)
  cmp -s "$WORK/ref.$ext" "$WORK/fast.$ext" || same="NO"
  if [ "$frames" -gt 0 ]; then
    awk -v n="$name" -v r="$rm" -v f="$fm" -v k="$frames" -v m="$rss" -v s="$same" -v rc="$rc" -v fc="$fc" \
      'BEGIN { printf "| %s | %.1f | %.1f | %.1f | %.1f | %.1f | %s |\n", n, 1000 * r / k, 1000 * f / k, r / f, rc / fc, m / 1024, s }'
  else
    awk -v n="$name" -v r="$rm" -v f="$fm" -v m="$rss" -v s="$same" -v rc="$rc" -v fc="$fc" \
      'BEGIN { printf "| %s | %.3f | %.3f | %.1f | %.1f | %.1f | %s |\n", n, r, f, r / f, rc / fc, m / 1024, s }'
  fi
}

echo "- load before the runs: $(cut -d' ' -f1-3 /proc/loadavg); $ROUNDS rounds, medians"
echo
if [ -z "$ONLY" ] || [ "$ONLY" = start ]; then
  starts=()
  for ((i = 0; i < 3 * ROUNDS; ++i)); do starts+=("$(run_once "$BIN/orvalo-cli" --version)"); done
  echo "- start-up and exit of orvalo-cli (--version): $(printf '%s\n' "${starts[@]}" | median) s"
  echo
fi
if [ -z "$ONLY" ] || [ "$ONLY" = pictures ]; then
  "$BIN/bench_video" picture 1920 1080 "$WORK/big.bmp"
  "$BIN/bench_video" picture 256 200 "$WORK/small.bmp"
  echo "| picture job (BMP in, BMP out) | tile by tile s | orvalo-cli s | ratio | processor-time ratio | peak MiB | same bytes |"
  echo "|---|---:|---:|---:|---:|---:|---|"
  compare "1920x1080 gray level 3" 0 bmp "$WORK/big.bmp" --gray --level 3
  compare "256x200 gray level 0" 0 bmp "$WORK/small.bmp" --gray --level 0
  compare "1920x1080 colour level 5" 0 bmp "$WORK/big.bmp" --color --level 5
  echo
fi
if [ -z "$ONLY" ] || [ "$ONLY" = videos ]; then
  "$BIN/bench_video" input 640 480 50 "$WORK/v640.avi"
  "$BIN/bench_video" input 1920 1080 20 "$WORK/v1080.avi"
  echo "| video job (MPEG-4 AVI in, default compressor out) | tile by tile ms/frame | orvalo-cli ms/frame | ratio | processor-time ratio | peak MiB | same bytes |"
  echo "|---|---:|---:|---:|---:|---:|---|"
  compare "640x480, 50 frames, gray level 3" 50 avi "$WORK/v640.avi" --gray --level 3
  compare "1920x1080, 20 frames, colour level 5" 20 avi "$WORK/v1080.avi" --color --level 5
  echo
fi
