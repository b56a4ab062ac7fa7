#!/usr/bin/env bash
# Builds the Debian package from this build with scripts/package.sh and checks it as a user's
# package manager and Debian's checker would: lintian without an error or a warning, the files
# under /usr owned by root, Depends worked out from the binaries, and the programs unpacked into
# a folder running from there.
#   package_test.sh SOURCE_DIR BUILD_DIR CHECK_TOOL
set -euo pipefail
source_dir=$1 build=$2 tool=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

deb=$(bash "$source_dir/scripts/package.sh" "$build" "$work/out" 2>"$work/package.log" |
  tail -n 1) || {
  cat "$work/package.log" >&2
  fail "scripts/package.sh failed"
}
version=$("$build/murvane-render" --version)
version=${version##* }
[ "$(basename "$deb")" = "murvane_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "the package is called $(basename "$deb")"

# Debian's checker: infos are shown, an error or a warning fails.
lintian --fail-on error,warning --info "$deb" || fail "lintian reports the lines above"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = murvane ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
depends=$(field Depends)
for lib in libqt6widgets6 libpulse0 libsndfile1 libc6; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends names no $lib: $depends"
done

# The contents: these files and the folders above them, all under /usr, all root's.
dpkg-deb --contents "$deb" >"$work/contents"
expected_files=(
  usr/bin/murvane
  usr/bin/murvane-render
  usr/share/applications/murvane.desktop
  usr/share/doc/murvane/changelog.gz
  usr/share/doc/murvane/copyright
  usr/share/icons/hicolor/128x128/apps/murvane.png
  usr/share/icons/hicolor/32x32/apps/murvane.png
  usr/share/man/man1/murvane-render.1.gz
  usr/share/man/man1/murvane.1.gz
  usr/share/metainfo/org.murvane.murvane.metainfo.xml
  usr/share/mime/packages/murvane.xml
  usr/share/murvane/Wave.dat
)
files=$(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' "$work/contents" | sort)
[ "$files" = "$(printf '%s\n' "${expected_files[@]}" | sort)" ] ||
  fail "the package holds other files: $(diff <(printf '%s\n' "${expected_files[@]}" | sort) \
    <(echo "$files"))"
awk '$2 != "root/root" || $6 !~ /^\.\/usr\// { print; bad = 1 } END { exit bad }' \
  "$work/contents" || fail "entries outside /usr or not owned by root (above)"
awk '$1 !~ /^d/ && $6 ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x" { print; bad = 1 } END { exit bad }' \
  "$work/contents" || fail "a program that is not executable (above)"

# Unpacked into a folder (with a space in its name), the programs run from there and find the
# package's own wave table.
unpacked="$work/un packed"
dpkg-deb -x "$deb" "$unpacked"
mkdir "$work/elsewhere"
cd "$work/elsewhere"
[ "$("$unpacked/usr/bin/murvane" --version)" = "murvane $version" ] || fail "murvane --version"
[ "$("$unpacked/usr/bin/murvane-render" --version)" = "murvane-render $version" ] ||
  fail "murvane-render --version"
export XDG_RUNTIME_DIR="$work/runtime" XDG_STATE_HOME="$work/state"
mkdir -m 700 "$XDG_RUNTIME_DIR"
out=$(MURVANE_QUIT_AFTER_START=1 "$unpacked/usr/bin/murvane" 2>&1) ||
  fail "the unpacked murvane did not start: $out"
if grep -q 'Wave.dat not found' <<<"$out"; then fail "the unpacked murvane: $out"; fi
"$tool" song "$work/song.mrv" || fail "could not write the test song"
out=$("$unpacked/usr/bin/murvane-render" "$work/song.mrv" "$work/song.wav" --quiet 2>&1) ||
  fail "the unpacked murvane-render: $out"
if grep -q 'Wave.dat not found' <<<"$out"; then fail "the unpacked murvane-render: $out"; fi
"$tool" loud "$work/song.wav" || fail "the unpacked murvane-render gave no sound"
echo "$(basename "$deb") built, checked and run unpacked"
