#!/bin/sh
# test_install.sh BUILD_DIR APP_ID [--run]: installs BUILD_DIR into a
# temporary prefix and checks the tree: programs, eye masks and sample,
# desktop entry (desktop-file-validate), metainfo (appstreamcli validate),
# icons, manual page (groff warnings), README. With --run, also runs the
# installed orvalo-cli on the installed sample, so it must find the masks
# in ../share/orvalo/ beside its bin/ folder.
set -eu
build=$(cd "$1" && pwd)
id=$2
run=${3:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT INT TERM
failures=0
fail() {
  echo "test_install: $*" >&2
  failures=$((failures + 1))
}
need() { [ -e "$prefix/$1" ] || fail "missing $1"; }

cmake --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1 || {
  cat "$prefix/install.log" >&2
  echo "test_install: cmake --install failed" >&2
  exit 1
}

if [ "$run" = "--run" ]; then
  # The same job by the build tree's orvalo-cli (masks beside it) and by
  # the installed one (masks in ../share/orvalo/): the same bytes.
  sample="$prefix/share/orvalo/sample.jpg"
  (cd / && "$build/bin/orvalo-cli" --quiet --no-cross "$sample" "$prefix/built.bmp") ||
    fail "the build tree's orvalo-cli failed"
  (cd / && "$prefix/bin/orvalo-cli" --quiet --no-cross "$sample" "$prefix/installed.bmp") ||
    fail "the installed orvalo-cli failed"
  cmp -s "$prefix/built.bmp" "$prefix/installed.bmp" ||
    fail "the installed orvalo-cli did not use the installed eye masks (its result differs)"
  [ "$failures" -eq 0 ] && echo "test_install: the installed orvalo-cli found its masks"
  exit "$failures"
fi

for program in orvalo orvalo-cli; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not an installed program"
done
version=$("$prefix/bin/orvalo-cli" --version) || fail "bin/orvalo-cli --version failed"
version=${version#orvalo-cli }
for mask in orvalo orvalo_inv cross cross_inv diag diag_inv flower flower_inv \
            heart heart_inv quads quads_inv; do
  need "share/orvalo/$mask.eye"
done
need share/orvalo/sample.jpg

desktop="$prefix/share/applications/$id.desktop"
need "share/applications/$id.desktop"
if [ -e "$desktop" ]; then
  report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [ -x "$prefix/bin/$exec_name" ] || fail "the desktop entry runs '$exec_name', not an installed program"
  grep -qx "Icon=$id" "$desktop" || fail "the desktop entry names another icon"
fi

metainfo="$prefix/share/metainfo/$id.metainfo.xml"
need "share/metainfo/$id.metainfo.xml"
if [ -e "$metainfo" ]; then
  report=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $report"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo file does not launch the desktop entry"
  # One version everywhere: the release is the command line's version.
  grep -q "<release version=\"$version\"" "$metainfo" ||
    fail "the metainfo file's release is not version $version of orvalo-cli --version"
fi

# Icons: PNG files of their folder's size (width and height in the header).
for size in 16 24 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  if [ ! -s "$icon" ]; then
    fail "missing icon ${size}x${size}"
    continue
  fi
  header=$(od -An -tx1 -N24 "$icon" | tr -d ' \n')
  expected=$(printf '%08x%08x' "$size" "$size")
  case "$header" in
    89504e470d0a1a0a*) ;;
    *) fail "icon ${size}x${size} is not a PNG file" ;;
  esac
  [ "$(echo "$header" | cut -c33-48)" = "$expected" ] || fail "icon ${size}x${size} has another size"
done

# The manual pages, gzip-compressed: orvalo-cli's lists its options.
for program in orvalo-cli orvalo; do
  page="$prefix/share/man/man1/$program.1.gz"
  need "share/man/man1/$program.1.gz"
  [ -e "$page" ] || continue
  text=$(gzip -dc "$page") || fail "$program.1.gz is not gzip-compressed"
  printf '%s\n' "$text" | grep -q '^\.TH ORVALO' || fail "$program.1.gz has no title line"
  if command -v groff >/dev/null 2>&1; then
    warnings=$(printf '%s\n' "$text" | groff -man -ww -z 2>&1)
    [ -z "$warnings" ] || fail "groff on $program.1.gz: $warnings"
  fi
done
if [ -e "$prefix/share/man/man1/orvalo-cli.1.gz" ]; then
  gzip -dc "$prefix/share/man/man1/orvalo-cli.1.gz" | grep -q -- '\\-\\-list\\-codecs' ||
    fail "the manual page of orvalo-cli lacks the options"
fi
for doc in README.md copyright changelog.gz; do
  need "share/doc/orvalo/$doc"
done

if [ "$failures" -ne 0 ]; then
  echo "test_install: $failures failure(s); the tree:" >&2
  (cd "$prefix" && find . -type f | sort) >&2
  exit 1
fi
echo "test_install: $(cd "$prefix" && find . -type f | wc -l) files installed and valid"
