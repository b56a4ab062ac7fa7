#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a desktop and a user find there.
#   install_test.sh BUILD_DIR CHECK_TOOL CONFIGURED_DATA_DIR HAS_RENDER(0|1)
set -euo pipefail
build=$1 tool=$2 configured_data_dir=$3 has_render=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix with space"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install failed"

files=(
  bin/murvane
  share/murvane/Wave.dat
  share/applications/murvane.desktop
  share/icons/hicolor/32x32/apps/murvane.png
  share/icons/hicolor/128x128/apps/murvane.png
  share/mime/packages/murvane.xml
  share/metainfo/org.murvane.murvane.metainfo.xml
)
[ "$has_render" = 1 ] && files+=(bin/murvane-render)
for f in "${files[@]}"; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
programs=(bin/murvane)
[ "$has_render" = 1 ] && programs+=(bin/murvane-render)
for f in "${programs[@]}"; do
  [ -x "$prefix/$f" ] || fail "$f is not executable"
done

# The desktop entry: valid, starting the installed program with the song file, for our type.
desktop="$prefix/share/applications/murvane.desktop"
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
grep -qx 'Exec=murvane %f' "$desktop" || fail "Exec line"
grep -qx 'Icon=murvane' "$desktop" || fail "Icon line"
grep -qx 'Categories=AudioVideo;Audio;Sequencer;' "$desktop" || fail "Categories line"
mime_type=$(sed -n 's/^MimeType=\([^;]*\);$/\1/p' "$desktop")
[ -n "$mime_type" ] || fail "MimeType line"

# The song file type: well-formed, the type the desktop entry names, glob and magic.
mime="$prefix/share/mime/packages/murvane.xml"
xmllint --noout "$mime" || fail "the MIME package is not well-formed XML"
# The package's elements are in the shared-mime-info namespace; match them by local name.
q() { xmllint --xpath "string($1)" "$mime" 2>/dev/null; }
el() { echo "*[local-name()='$1']"; }
type_path="/$(el mime-info)/$(el mime-type)"
match_path="$type_path/$(el magic)/$(el match)"
[ "$(q "$type_path/@type")" = "$mime_type" ] || fail "MIME type name"
[ "$(q "$type_path/$(el glob)/@pattern")" = '*.mrv' ] || fail "MIME glob"
[ "$(q "$match_path/@value")" = 'Mrv-01' ] || fail "MIME magic value"
[ "$(q "$match_path/@offset")" = '0' ] || fail "MIME magic offset"
[ "$(q "$match_path/@type")" = 'string' ] || fail "MIME magic type"

# The software-centre entry: valid, naming the licence, the launcher and the song type.
metainfo="$prefix/share/metainfo/org.murvane.murvane.metainfo.xml"
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
if grep -E '^(E|W):' <<<"$out"; then fail "appstreamcli validate reports problems"; fi
xq() { xmllint --xpath "$1" "$metainfo" 2>/dev/null; }
[ "$(xq 'string(/component/project_license)')" = MIT ] || fail "metainfo licence"
[ "$(xq 'string(/component/launchable)')" = murvane.desktop ] || fail "metainfo launchable"
[ "$(xq 'string(//provides/mediatype)')" = "$mime_type" ] || fail "metainfo media type"

"$tool" icons "$prefix/share/icons/hicolor/32x32/apps/murvane.png" \
  "$prefix/share/icons/hicolor/128x128/apps/murvane.png" || fail "desktop icons"

# The installed program, started from a folder without Wave.dat, finds the installed one.
mkdir "$work/elsewhere"
cd "$work/elsewhere"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export XDG_STATE_HOME="$work/state"  # its recovery folder, not the user's
start() { MURVANE_QUIT_AFTER_START=1 "$prefix/bin/murvane" 2>&1; }
out=$(start) || fail "the installed murvane did not start: $out"
if grep -q 'Wave.dat not found' <<<"$out"; then fail "the installed murvane: $out"; fi
# ... and it was that one: without it the program says so (unless an install under the
# configured prefix also has one).
if [ -e "$configured_data_dir/Wave.dat" ]; then
  echo "note: $configured_data_dir/Wave.dat exists, so the test cannot tell which one was read"
else
  mv "$prefix/share/murvane/Wave.dat" "$work/Wave.dat"
  out=$(start) || fail "murvane without Wave.dat did not start: $out"
  grep -q 'Wave.dat not found' <<<"$out" || fail "murvane without Wave.dat gave no warning"
  mv "$work/Wave.dat" "$prefix/share/murvane/Wave.dat"
fi

# The installed renderer plays a melody note with the installed wave table.
if [ "$has_render" = 1 ]; then
  "$tool" song "$work/song.mrv" || fail "could not write the test song"
  out=$("$prefix/bin/murvane-render" "$work/song.mrv" "$work/song.wav" --quiet 2>&1) ||
    fail "murvane-render: $out"
  if grep -q 'Wave.dat not found' <<<"$out"; then fail "murvane-render: $out"; fi
  "$tool" loud "$work/song.wav" || fail "murvane-render gave no sound"
fi
echo "installed and checked in $prefix"
