#!/usr/bin/env bash
# One command to test everything: installs what is missing (with the sound server the
# audio test talks to, and the locale data one drum test builds), builds, and runs the
# whole suite through ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" pulseaudio pulseaudio-utils locales \
  desktop-file-utils appstream libxml2-utils
bash "$root/scripts/build.sh"

export QT_QPA_PLATFORM=offscreen
XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

cd "${MURVANE_BUILD_DIR:-$root/build}"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
