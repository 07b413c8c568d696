#!/usr/bin/env bash
# Saves docs/splash.png (the splash over the main window) and docs/about.png
# (the About box), taken on a private X server. Builds first.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
bash scripts/install-deps.sh build test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target orvalo_screenshots >/dev/null
xvfb-run -a -s "-screen 0 1280x800x24" "$build/tests/app/orvalo_screenshots" docs
