#!/usr/bin/env bash
# Builds and runs the video road's benchmark: the time spent outside the
# engine as a share of a frame (640x480 and 1920x1080, default settings),
# and the peak memory of a job over a short and a long input.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${ORVALO_BUILD_DIR:-build}"
bash scripts/install-deps.sh build test bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_video -j"$(nproc)"
bench="$build/bin/bench_video"
"$bench" share 640 480 100
"$bench" share 1920 1080 50
"$bench" memory 300 32 24
"$bench" memory 3000 32 24
