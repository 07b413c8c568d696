#!/usr/bin/env bash
# Installs the Debian 12 packages that one or more purposes need:
#
#   scripts/install-deps.sh [--log FILE] PURPOSE...
#
#   build   building and running orvalo and orvalo-cli (scripts/run.sh)
#   test    the tests, the format check and the screenshots (scripts/test.sh)
#   fuzz    the fuzzers and the sanitizer runs (scripts/fuzz.sh)
#   bench   the benchmarks and the profiles (scripts/bench.sh)
#   package the Debian package and its check (scripts/package.sh)
#
# No purpose means all of them. Every package is named once, in the list of
# the first purpose that needs it; a script asks for each purpose it needs
# (test.sh: build test). Idempotent: packages already present are skipped,
# and apt-get is not touched at all when nothing is missing.
#
# Prints one line when something is to be installed; apt's output goes to
# FILE (default build/setup.log beside the sources). On failure the log's
# last lines and its path are printed, and the exit status is non-zero.
set -euo pipefail

# Compiler, CMake, and the libraries of the two programs: libjpeg-turbo,
# FFmpeg, nlohmann-json (orvalo-cli's JSON progress lines), Qt 6 Widgets and
# D-Bus with uic/moc, and the platform plugins the window runs on (X11 and
# offscreen in qt6-qpa-plugins, Wayland in qt6-wayland).
PACKAGES_build=(
  build-essential cmake pkg-config
  libjpeg62-turbo-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libswresample-dev
  nlohmann-json3-dev
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-wayland libgl-dev
)

PACKAGES_test=(
  libgtest-dev libgmock-dev googletest
  # GNU parallel runs a split video in the tests.
  parallel
  # The cluster recipes' tests (tests/test_cluster.cpp): a one-node Slurm and
  # its munge, an OpenSSH server and client with rsync for GNU parallel's
  # transfers, and a YAML parser for the Kubernetes Job.
  slurm-wlm munge openssh-server openssh-client rsync python3-yaml
  # Window tests and screenshots: a real X server, input and capture,
  # a session bus and a notification service, a sans-serif font.
  xvfb xauth xdotool imagemagick dbus dbus-x11 dunst libnotify-bin fonts-dejavu-core
  # The window on a real system tray (trayer) and under a real Wayland
  # compositor with its screenshot client (weston).
  trayer weston
  # Installing: the desktop entry's and the metainfo file's validators.
  desktop-file-utils appstream
  # Safe-file tests: a FUSE folder, where unnamed temporary files are refused.
  bindfs
  # scripts/check-format.sh
  clang-format
)

PACKAGES_fuzz=(
  # clang with libFuzzer and the sanitizers.
  clang libclang-rt-14-dev
)

PACKAGES_bench=(
  libbenchmark-dev
  # FFTW's best plan beside the engine's transform (bench_tiles).
  libfftw3-dev
  # scripts/bench-runs.sh: peak memory of whole runs (/usr/bin/time).
  time
  # Profiles of whole runs (perf record -e cpu-clock; docs/performance.md).
  linux-perf
  # scripts/fresh-machine.sh: set-up timed in a fresh Debian root.
  debootstrap
)

PACKAGES_package=(
  # dpkg-shlibdeps (in build's dpkg-dev) reads the binaries' ELF headers
  # through CPack, which finds them with file; lintian checks the package.
  file lintian
)

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
log="$ROOT/build/setup.log"
purposes=()
while [ $# -gt 0 ]; do
  case "$1" in
    --log) log="$2"; shift 2 ;;
    build | test | fuzz | bench | package) purposes+=("$1"); shift ;;
    *) echo "install-deps.sh: unknown purpose '$1' (build, test, fuzz, bench, package)" >&2; exit 2 ;;
  esac
done
[ ${#purposes[@]} -gt 0 ] || purposes=(build test fuzz bench package)

declare -A describe=([build]="build and run" [test]="tests" [fuzz]="fuzzing" [bench]="benchmarks"
                     [package]="packaging")
missing=()
names=()
for purpose in "${purposes[@]}"; do
  declare -n list="PACKAGES_$purpose"
  for p in ${list[@]+"${list[@]}"}; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  unset -n list
  names+=("${describe[$purpose]}")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

what=$(IFS=,; echo "${names[*]}" | sed 's/,/, /g')
noun=packages
[ ${#missing[@]} -eq 1 ] && noun=package
echo "Installing ${#missing[@]} $noun ($what)…"
mkdir -p "$(dirname "$log")"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
{
  echo "== $(date -u '+%F %T') apt-get install ${missing[*]}"
  $SUDO apt-get update -q -o DPkg::Lock::Timeout=600 &&
    $SUDO apt-get install -y -q -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}" &&
    echo "== $(date -u '+%F %T') installed"
} >>"$log" 2>&1 || {
  status=$?
  tail -n 20 "$log" >&2
  echo "Installing packages failed (exit $status); the whole log: $log" >&2
  exit 1
}
