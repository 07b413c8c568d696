#!/usr/bin/env bash
# Builds the Debian package orvalo_<version>_amd64.deb into the sources'
# folder (or OUT_DIR) and checks it with lintian:
#
#   bash scripts/package.sh
#   sudo apt install ./orvalo_*.deb
#
# CPack's DEB generator packs what `cmake --install` installs into /usr,
# from a Release build of its own in build-package/ (BUILD_DIR), without
# tests or benchmarks. Its dependencies are computed from the binaries by
# dpkg-shlibdeps. One line per step; the tools' output goes to
# BUILD_DIR/package.log, whose last lines are shown on failure. Exits
# non-zero when lintian reports an error; its warnings are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build-package}"
out="${OUT_DIR:-$PWD}"
mkdir -p "$build" "$out"
log="$(cd "$build" && pwd)/package.log"
: >"$log"

# shellcheck source=lib/steps.sh
. scripts/lib/steps.sh

bash scripts/install-deps.sh --log "$log" build package
echo "Building…"
{
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DORVALO_BUILD_TESTS=OFF -DORVALO_BUILD_BENCH=OFF &&
    cmake --build "$build" -j"$(nproc)"
} >>"$log" 2>&1 || failed "Building"

echo "Packing…"
rm -f "$build"/orvalo_*.deb
(cd "$build" && cpack -G DEB) >>"$log" 2>&1 || failed "Packing"
debs=("$build"/orvalo_*_*.deb)
[ -f "${debs[0]}" ] || failed "Packing (no orvalo_*.deb made)"
deb="$out/$(basename "${debs[0]}")"
[ "${debs[0]}" -ef "$deb" ] || cp "${debs[0]}" "$deb"

echo "Checking it with lintian…"
report=$(lintian --fail-on none "$deb" 2>&1) ||
  failed "lintian"
echo "$report" >>"$log"
errors=$(grep -c '^E: ' <<<"$report" || true)
warnings=$(grep -c '^W: ' <<<"$report" || true)
grep -E '^(E|W): ' <<<"$report" || true
echo "Wrote $deb (lintian: $errors errors, $warnings warnings)"
[ "$errors" -eq 0 ]
