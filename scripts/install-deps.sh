#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and benchmarking
# Orvalo need. Idempotent: packages already present are skipped, and
# apt-get is not touched at all when nothing is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev libfftw3-dev
  libjpeg62-turbo-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libswresample-dev
  # orvalo-cli: JSON progress lines; GNU parallel runs a split video in the tests.
  nlohmann-json3-dev parallel
  # The window: Qt 6 Widgets and D-Bus, uic/moc, the offscreen and X11
  # platform plugins.
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  # Window tests and screenshots: a real X server, input and capture,
  # a session bus and a notification service, a sans-serif font.
  xvfb xauth xdotool imagemagick dbus dbus-x11 dunst libnotify-bin fonts-dejavu-core
  # Installing: the desktop entry's and the metainfo file's validators.
  desktop-file-utils appstream
  clang-format
  # Fuzzing (scripts/fuzz.sh): clang with libFuzzer and the sanitizers.
  clang libclang-rt-14-dev
  # scripts/bench-runs.sh: peak memory of whole runs (/usr/bin/time).
  time
  # Profiles of whole runs (perf record -e cpu-clock; docs/performance.md).
  linux-perf
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
