#!/usr/bin/env bash
# Configures and builds Murvane into build/ (or $MURVANE_BUILD_DIR). Extra arguments go to
# the CMake configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MURVANE_BUILD_DIR:-$root/build}

generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
cmake -S "$root" -B "$build" "${generator[@]}" "$@"
cmake --build "$build" --parallel "$(nproc)"
