#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages Murvane needs, but only those that are missing,
# so running it again costs nothing. Pass extra package names as arguments.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkgconf
  qt6-base-dev librtaudio-dev libasound2-dev libpulse-dev libdbus-1-dev
  libsndfile1-dev libebur128-dev  # audio files; their loudness and true peak
  libtag1-dev  # title, software and loop tags in the exported files
  libvorbis-dev libopusfile-dev libogg-dev  # the tests decode the loops with the formats' own decoders
  libgtest-dev libbenchmark-dev
  fonts-ipafont-gothic
  qt6-translations-l10n
  python3-mido  # the tests read and write MIDI files with an independent reader and writer
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
