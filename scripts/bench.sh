#!/usr/bin/env bash
# Builds the speed benchmarks (Release) and runs them: tile transforms per
# second against the literal column transform (and FFTW when libfftw3-dev is
# installed), whole pictures against the tile-by-tile form, the peak
# memory of a 1920 x 1080 colour job, and whole runs of orvalo-cli (fresh
# processes, pictures and videos per frame) against orvalo-bytiles
# (scripts/bench-runs.sh). Prints markdown tables and writes them to
# $BUILD_DIR/bench-results.md.
#
#   scripts/bench.sh            full run (ten minutes and more)
#   scripts/bench.sh --quick    two pictures only, and the whole runs with
#                               three rounds
#
# BUILD_DIR defaults to build-bench beside the sources (ignored by git).
# Timings are only comparable within one run: run on a quiet machine
# (check `uptime`); the ratios are what the tables are for.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-bench}"
OUT="$BUILD_DIR/bench-results.md"

bash "$ROOT/scripts/install-deps.sh" build bench
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DORVALO_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target bench_tiles bench_pictures bench_memory \
  orvalo-cli orvalo-bytiles orvalo-bytiles-video bench_video >/dev/null
BIN="$BUILD_DIR/bin"

tiles_table() {
  # Mean CPU time per tile (forward + backward) by benchmark and N, then one
  # row per N with the ratios.
  "$BIN/bench_tiles" --benchmark_format=csv --benchmark_min_time=0.3 2>/dev/null |
    awk -F, '
      /^"BM_/ {
        gsub(/"/, "", $1); n = split($1, p, "/"); N = p[n];
        name = p[1]; for (i = 2; i < n; ++i) name = name "/" p[i];
        t[name, N] = $4 / 1000.0; sizes[N] = 1;   # cpu_time ns -> us
      }
      END {
        print "| N | engine us | avx2 us | sse2 us | column by column us | speed-up | FFTW best us | engine / FFTW | FFTW on engine layout us |";
        print "|---:|---:|---:|---:|---:|---:|---:|---:|---:|";
        for (N = 64; N <= 1024; N *= 2) {
          e = t["BM_EngineTile/best", N]; r = t["BM_ColumnTile", N];
          f = t["BM_FftwTile/columns_contiguous", N]; g = t["BM_FftwTile/engine_layout", N];
          printf "| %d | %.1f | %.1f | %.1f | %.1f | %.1f | %s | %s | %s |\n", N, e,
            t["BM_EngineTile/avx2", N], t["BM_EngineTile/sse2", N], r, r / e,
            f ? sprintf("%.1f", f) : "n/a", f ? sprintf("%.2f", e / f) : "n/a", g ? sprintf("%.1f", g) : "n/a";
        }
      }'
}

{
  echo "## Machine"
  echo
  echo "- $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; load before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "- $(date -u +%Y-%m-%d) $(git -C "$ROOT" rev-parse --short HEAD), kernels: $("$BIN/bench_pictures" --kernels)"
  echo
  echo "## One tile, forward and backward column transform (single thread)"
  echo
  tiles_table
  echo
  echo "## Whole pictures"
  echo
  "$BIN/bench_pictures" "$@"
  echo
  echo "## Peak memory"
  echo
  "$BIN/bench_memory"
  echo
  echo "## Whole runs of the program"
  echo
  rounds=5
  for a in "$@"; do [ "$a" = --quick ] && rounds=3; done
  BUILD_DIR="$BUILD_DIR" "$ROOT/scripts/bench-runs.sh" --rounds "$rounds"
} | tee "$OUT"
