#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and UBSan,
# writes their starting corpora with the program's own writers, and runs
# each target for a fixed time.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
#
# SECONDS_PER_TARGET defaults to 600; the targets default to all of them.
# BUILD_DIR (default build-fuzz) holds the build, the seeds (seeds/), the
# growing corpora (corpus/<target>/), the logs (logs/) and any finding
# (findings/<target>/crash-..., leak-..., timeout-...). Exits 1 when a
# target found something, after running the others.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
shift || true
all=(fuzz_bmp_reader fuzz_jpeg_reader fuzz_ini_reader fuzz_cli_options fuzz_video_reader)
targets=("${@:-${all[@]}}")
build="${BUILD_DIR:-build-fuzz}"

bash scripts/install-deps.sh build test fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALO_FUZZ=ON \
  -DORVALO_SANITIZE=ON -DORVALO_BUILD_APP=OFF -DORVALO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target orvalo_fuzz_seeds "${targets[@]}"
ASAN_OPTIONS=detect_leaks=0 "$build/bin/orvalo_fuzz_seeds" "$build/seeds" 2>/dev/null

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
failed=()
for t in "${targets[@]}"; do
  case "$t" in
    fuzz_bmp_reader) seeds=bmp max=65536 ;;
    fuzz_jpeg_reader) seeds=jpeg max=65536 ;;
    fuzz_ini_reader) seeds=ini max=4096 ;;
    fuzz_cli_options) seeds=cli max=1024 ;;
    fuzz_video_reader) seeds=video max=65536 ;;
    *) echo "unknown target $t" >&2; exit 2 ;;
  esac
  corpus="$build/corpus/$t" findings="$build/findings/$t" log="$build/logs/$t.log"
  mkdir -p "$corpus" "$findings" "$build/logs"
  status=0
  "$build/bin/$t" -max_total_time="$seconds" -max_len="$max" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$build/seeds/$seeds" >"$log" 2>&1 ||
    status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  if [ "$status" -eq 0 ]; then
    echo "$t: ${seconds}s, $runs runs, nothing found"
  else
    echo "$t: FOUND something after $runs runs (exit $status); see $log and $findings/" >&2
    grep -E 'ERROR|SUMMARY|==[0-9]+==' "$log" | head -5 >&2 || true
    failed+=("$t")
  fi
done
[ ${#failed[@]} -eq 0 ]
