#!/usr/bin/env bash
# Builds the Qt-free core with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs its tests, leaving out the long byte-for-byte grids (they run in
# the normal build) so the run stays short. BUILD_DIR defaults to build-asan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build test
# Warnings are errors in the normal build; here GCC's sanitizer
# instrumentation gives false maybe-uninitialized warnings in <regex>.
build="${BUILD_DIR:-build-asan}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALO_SANITIZE=ON -DORVALO_WERROR=OFF \
      -DORVALO_BUILD_APP=OFF -DORVALO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The grids are the parameterised suites instantiated as Grid/.
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -E '^Grid/'
