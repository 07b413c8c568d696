#!/usr/bin/env bash
# Sets up a fresh machine, builds Orvalo and runs its main job: the window
# when a display is present, otherwise the command-line tool on the bundled
# sample picture.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ -x build/bin/orvalo ]; then
  exec build/bin/orvalo "$@"
fi
out="${ORVALO_OUT:-$PWD/orvalo-sample-out.jpg}"
build/bin/orvalo-cli --color --level 4 build/bin/sample.jpg "$out"
echo "Result: $out (input: build/bin/sample.jpg)"
