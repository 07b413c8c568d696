#!/usr/bin/env bash
# Sets up a fresh machine, builds Orvalo and runs its main job: the window
# when a display is present, otherwise the command-line tool on the bundled
# sample picture.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" >build/build.log 2>&1 || { tail -n 40 build/build.log; exit 1; }
if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ -x build/bin/orvalo ]; then
  exec build/bin/orvalo "$@"
fi
out="${ORVALO_OUT:-$PWD/orvalo-sample-out.jpg}"
echo "Processing the sample picture build/bin/sample.jpg (colour, level 4)..."
build/bin/orvalo-cli --color --level 4 build/bin/sample.jpg "$out"
