#!/usr/bin/env bash
# Tries Orvalo as on a fresh Debian 12 machine: a minimal Debian root made
# by debootstrap (no compiler, no libraries), entered with chroot. The
# host's kernel and cores are shared, so note the load it prints.
#
#   scripts/fresh-machine.sh run [REPO]   clone REPO (default: this one's
#                                         committed HEAD) in a fresh root and
#                                         time `bash scripts/run.sh` there,
#                                         from the clone to the processed
#                                         sample, package downloads included
#   scripts/fresh-machine.sh deb FILE     in a fresh root: apt install FILE,
#                                         /usr/bin/orvalo-cli on the sample,
#                                         apt remove orvalo, and check that
#                                         no file of the package is left
#
# Needs root. FRESH_DIR (default build-fresh beside the sources) keeps the
# debootstrapped base (made once, with git added and apt's lists dropped)
# and the roots of the runs (removed afterwards unless FRESH_KEEP=1).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
FRESH_DIR="${FRESH_DIR:-$ROOT/build-fresh}"
mode="${1:-}"
arg="${2:-}"
case "$mode" in
  run) arg="${arg:-$ROOT}" ;;
  deb) [ -f "$arg" ] || { echo "usage: $0 deb FILE.deb" >&2; exit 2; } ;;
  *) echo "usage: $0 run [REPO] | deb FILE.deb" >&2; exit 2 ;;
esac
[ "$(id -u)" -eq 0 ] || { echo "fresh-machine.sh: needs root (debootstrap, chroot, mount)" >&2; exit 2; }
bash "$ROOT/scripts/install-deps.sh" bench
mkdir -p "$FRESH_DIR"
base="$FRESH_DIR/base"

mounted=()
mount_into() {
  local r="$1"
  mount -t proc proc "$r/proc" && mounted=("$r/proc" "${mounted[@]}")
  mount -t sysfs sys "$r/sys" && mounted=("$r/sys" "${mounted[@]}")
  mount --bind /dev "$r/dev" && mounted=("$r/dev" "${mounted[@]}")
  mount --bind /dev/pts "$r/dev/pts" && mounted=("$r/dev/pts" "${mounted[@]}")
}
unmount_all() {
  for m in ${mounted[@]+"${mounted[@]}"}; do umount "$m" || umount -l "$m" || true; done
  mounted=()
}
work=""
cleanup() {
  unmount_all
  # Never removed while anything is still mounted inside (/dev above all).
  if [ -n "$work" ] && [ -z "${FRESH_KEEP:-}" ] && ! grep -q " $work/" /proc/mounts; then
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT

if [ ! -x "$base/usr/bin/git" ]; then
  echo "Making a minimal Debian 12 root in $base (once)…"
  rm -rf "$base"
  debootstrap --variant=minbase bookworm "$base" http://deb.debian.org/debian >"$FRESH_DIR/debootstrap.log" 2>&1 ||
    { tail -n 20 "$FRESH_DIR/debootstrap.log" >&2; exit 1; }
  # The sources of a Debian 12 install: the release, its updates, security.
  rm -f "$base/etc/apt/sources.list"
  cat >"$base/etc/apt/sources.list.d/debian.sources" <<'SOURCES'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  cp /etc/resolv.conf "$base/etc/resolv.conf"
  mount_into "$base"
  # git to clone with; then apt's lists and cache dropped, as on a machine
  # that never ran apt-get update.
  chroot "$base" bash -c 'export DEBIAN_FRONTEND=noninteractive
    apt-get update -q && apt-get install -y -q --no-install-recommends git ca-certificates &&
    rm -rf /var/lib/apt/lists/* /var/cache/apt/archives/*.deb' >>"$FRESH_DIR/debootstrap.log" 2>&1
  unmount_all
fi

work="$FRESH_DIR/root-$mode-$$"
rm -rf "$work"
cp -a "$base" "$work"
cp /etc/resolv.conf "$work/etc/resolv.conf"
mount_into "$work"
load() { cut -d' ' -f1-3 /proc/loadavg; }

if [ "$mode" = run ]; then
  # The repository as a remote would serve it: a bare copy of its
  # committed history (a work tree's .git may point outside the root).
  git clone -q --bare "$arg" "$work/mnt/repo.git"
  echo "Fresh root $work; $(nproc) cores; load before: $(load)"
  # The clock runs from the clone to the processed sample; bash's time
  # gives the processor time of everything run.
  chroot "$work" bash -c 'cd /root && git config --global --add safe.directory "*" &&
    TIMEFORMAT="clone + run.sh: %0R s wall, %0U s user, %0S s system" &&
    time { git clone -q /mnt/repo.git orvalo && cd orvalo && bash scripts/run.sh; }'
  echo "Load after: $(load)"
  grep '^== ' "$work/root/orvalo/build/setup.log" || true
else
  deb="$(basename "$arg")"
  cp "$arg" "$work/root/$deb"
  chroot "$work" bash -c "set -e; export DEBIAN_FRONTEND=noninteractive; cd /root
    before=\$(dpkg-query -W | wc -l)
    apt-get update -q >/tmp/apt.log 2>&1
    apt-get install -y -q ./$deb >>/tmp/apt.log 2>&1 || { tail -n 20 /tmp/apt.log; exit 1; }
    echo \"apt install ./$deb: \$((\$(dpkg-query -W | wc -l) - before)) packages installed, orvalo among them:\"
    dpkg-query -W orvalo
    echo \"orvalo's dependencies: \$(dpkg-query -W -f='\${Depends}' orvalo)\"
    dpkg -L orvalo >/tmp/files
    command -v orvalo orvalo-cli
    /usr/bin/orvalo-cli --color --level 4 /usr/share/orvalo/sample.jpg /tmp/out.jpg
    test -s /tmp/out.jpg
    status=0
    QT_QPA_PLATFORM=offscreen timeout 5 /usr/bin/orvalo >/tmp/window.log 2>&1 || status=\$?
    # The window stays open until closed: killed by timeout (124) it started.
    if [ \$status -eq 124 ]; then echo 'orvalo: the window opened (offscreen, closed after 5 s)';
    else echo \"orvalo: exit \$status\"; cat /tmp/window.log; exit 1; fi
    apt-get remove -y -q orvalo >>/tmp/apt.log 2>&1
    left=0
    while read -r f; do
      if [ -e \"\$f\" ] && [ ! -d \"\$f\" ]; then echo \"left behind: \$f\"; left=\$((left + 1)); fi
      if [ -d \"\$f\" ] && [ -z \"\$(dpkg -S \"\$f\" 2>/dev/null)\" ]; then echo \"folder left: \$f\"; left=\$((left + 1)); fi
    done </tmp/files
    dpkg-query -W -f='\${Status}\n' orvalo 2>/dev/null || true
    # Nor anything else of its name (a settings file, say) outside /root and /tmp.
    for f in \$(find / -xdev \( -path /root -o -path /tmp -o -path /proc \) -prune -o -iname '*orvalo*' -print); do
      echo \"left behind: \$f\"; left=\$((left + 1))
    done
    echo \"apt remove orvalo: \$left files or folders of its \$(wc -l </tmp/files) paths left\"
    [ \$left -eq 0 ]"
fi
