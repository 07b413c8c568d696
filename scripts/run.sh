#!/usr/bin/env bash
# Sets up a fresh machine, builds Orvalo and runs its main job: the window
# when a display is present, otherwise the command-line tool on the bundled
# sample picture (written to orvalo-sample-out.jpg, or ORVALO_OUT).
#
# Installs only what building and running the two programs need
# (scripts/install-deps.sh build) and builds only orvalo, orvalo-cli, its
# video module and the data, without tests or benchmarks. One line per
# phase; apt's, CMake's and the compiler's output go to build/setup.log,
# whose last lines are shown when a phase fails. A second run installs
# nothing and rebuilds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
mkdir -p build
log="$PWD/build/setup.log"
: >"$log"

# shellcheck source=lib/steps.sh
. scripts/lib/steps.sh

elapsed() {
  local s=$(($(date +%s) - start))
  if [ "$s" -ge 60 ]; then echo "$((s / 60)) min $((s % 60)) s"; else echo "$s s"; fi
}

bash scripts/install-deps.sh --log "$log" build
echo "Building…"
{
  echo "== $(date -u '+%F %T') building"
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DORVALO_BUILD_TESTS=OFF -DORVALO_BUILD_BENCH=OFF &&
    cmake --build build -j"$(nproc)" --target orvalo orvalo-cli &&
    echo "== $(date -u '+%F %T') built"
} >>"$log" 2>&1 || failed "Building"

if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ -x build/bin/orvalo ]; then
  echo "Done in $(elapsed); starting build/bin/orvalo"
  exec build/bin/orvalo "$@"
fi
out="${ORVALO_OUT:-$PWD/orvalo-sample-out.jpg}"
echo "Processing the sample picture build/bin/sample.jpg (colour, level 4)…"
build/bin/orvalo-cli --color --level 4 build/bin/sample.jpg "$out"
echo "Done in $(elapsed)"
