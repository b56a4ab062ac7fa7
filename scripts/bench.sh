#!/usr/bin/env bash
# Builds and runs every benchmark (bench/*/bench_*), installing first what the live playback
# benchmark needs beside the build: the sound server it plays through and the CPU load it
# plays under. Arguments go to each benchmark (e.g. --benchmark_filter=Redraw).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" pulseaudio pulseaudio-utils stress-ng
bash "$root/scripts/build.sh"
build=${MURVANE_BUILD_DIR:-$root/build}
for b in "$build"/bench/*/bench_*; do
  [ -x "$b" ] || continue
  echo "=== $(basename "$b")"
  "$b" "$@"
done
