#!/bin/sh
# test_package.sh SOURCE_DIR BUILD_DIR APP_ID: builds the Debian package as
# a user does (scripts/package.sh, its own Release build in
# BUILD_DIR/package, lintian without errors), unpacks it with dpkg-deb -x
# into a temporary folder and checks its control fields and its tree; then
# runs the packaged orvalo-cli, from the unpacked folder, on the packaged
# sample against this build's orvalo-cli: the same bytes. --list-codecs
# shows that it finds its video module in the package.
set -eu
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
id=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
failures=0
fail() {
  echo "test_package: $*" >&2
  failures=$((failures + 1))
}

BUILD_DIR="$build/package" OUT_DIR="$work" bash "$src/scripts/package.sh" >"$work/package.out" 2>&1 || {
  cat "$work/package.out" >&2
  echo "test_package: scripts/package.sh failed" >&2
  exit 1
}
set -- "$work"/orvalo_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "test_package: expected one orvalo_*.deb, found: $*" >&2; exit 1; }
deb=$1

# Control fields: name, version in the file name and in the program,
# dependencies read off the binaries (Qt, FFmpeg, libjpeg-turbo) and the
# Qt platform plugins, which the window loads at run time.
[ "$(dpkg-deb -f "$deb" Package)" = orvalo ] || fail "the package is not named orvalo"
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "orvalo_${version}_amd64.deb" ] || fail "file name $(basename "$deb") for version $version"
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || fail "architecture is not amd64"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6dbus6 libavformat59 libavcodec59 libswscale6 libjpeg62-turbo libc6 \
           qt6-qpa-plugins; do
  case ", $depends," in
    *", $lib "* | *", $lib,"*) ;;
    *) fail "Depends lacks $lib: $depends" ;;
  esac
done

dpkg-deb -x "$deb" "$work/root"
root="$work/root"
need() { [ -e "$root/$1" ] || fail "the package lacks /$1"; }
for program in orvalo orvalo-cli; do
  [ -x "$root/usr/bin/$program" ] || fail "/usr/bin/$program is not in the package as a program"
done
set -- "$root"/usr/lib/*/orvalo/orvalo-cli-video.so
[ -f "$1" ] || fail "the package lacks the video module (/usr/lib/<triplet>/orvalo/orvalo-cli-video.so)"
for mask in orvalo orvalo_inv cross cross_inv diag diag_inv flower flower_inv \
            heart heart_inv quads quads_inv; do
  need "usr/share/orvalo/$mask.eye"
done
need usr/share/orvalo/sample.jpg
need "usr/share/applications/$id.desktop"
need "usr/share/metainfo/$id.metainfo.xml"
for size in 16 24 32 48 64 128 256; do
  need "usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
done
need usr/share/man/man1/orvalo.1.gz
need usr/share/man/man1/orvalo-cli.1.gz
for doc in README.md copyright changelog.gz; do
  need "usr/share/doc/orvalo/$doc"
done
outside=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "files outside /usr: $outside"

# The packaged program on the packaged sample, run from a neutral folder so
# it can only find its masks in the package (../share/orvalo/).
sample="$root/usr/share/orvalo/sample.jpg"
(cd / && "$root/usr/bin/orvalo-cli" --version) | grep -q " $version" ||
  fail "the packaged orvalo-cli does not say version $version"
(cd / && "$build/bin/orvalo-cli" --quiet --color --level 4 "$sample" "$work/built.bmp") ||
  fail "this build's orvalo-cli failed on the sample"
(cd / && "$root/usr/bin/orvalo-cli" --quiet --color --level 4 "$sample" "$work/packaged.bmp") ||
  fail "the packaged orvalo-cli failed on the sample"
cmp -s "$work/built.bmp" "$work/packaged.bmp" ||
  fail "the packaged orvalo-cli's result differs from this build's"
(cd / && "$root/usr/bin/orvalo-cli" --list-codecs) | grep -q '^mpeg4 ' ||
  fail "the packaged orvalo-cli found no video module (--list-codecs)"

if [ "$failures" -ne 0 ]; then
  echo "test_package: $failures failure(s); the package holds:" >&2
  dpkg-deb -c "$deb" >&2
  exit 1
fi
echo "test_package: $(basename "$deb"), $(cd "$root" && find . -type f | wc -l) files; $(tail -n 1 "$work/package.out")"
