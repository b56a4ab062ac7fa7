#!/usr/bin/env bash
# One command to start the composer: installs what is missing, builds, runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
exec "${MURVANE_BUILD_DIR:-$root/build}/murvane" "$@"
