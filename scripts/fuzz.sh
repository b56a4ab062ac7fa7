#!/usr/bin/env bash
# Fuzzes Song::Load for SECONDS seconds (default 60) with libFuzzer, under AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-fuzz/ (or $MURVANE_FUZZ_BUILD_DIR) with clang.
# Starts from our own seed songs and every kept finding; the corpus it grows stays in the build
# folder between runs. An input that breaks a property is written to build-fuzz/artifacts/:
# keep it in fuzz/findings/ so that the findings test checks it on every run.
#   bash scripts/fuzz.sh [SECONDS] [more libFuzzer options]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MURVANE_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}
shift || true
bash "$root/scripts/setup.sh" clang libclang-rt-dev

generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ \
  -DMURVANE_FUZZ=ON -DMURVANE_ASAN=ON -DMURVANE_BUILD_TESTS=OFF -DMURVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target fuzz_song_load make_song_seeds

mkdir -p "$build/corpus" "$build/artifacts"
rm -rf "$build/seeds"
"$build/fuzz/make_song_seeds" "$build/seeds"
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
# The first folder takes the new inputs; the others only seed the run.
exec "$build/fuzz/fuzz_song_load" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
  -artifact_prefix="$build/artifacts/" "$@" "$build/corpus" "$build/seeds" "$root/fuzz/findings"
