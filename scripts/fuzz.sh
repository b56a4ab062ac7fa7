#!/usr/bin/env bash
# Fuzzes Song::Load and the kept copies' side-file parser for SECONDS seconds in all (default
# 60: three quarters to the loader, a quarter, at least one second, to the much smaller
# parser), then the MIDI reader and import for $MURVANE_MIDI_FUZZ_SECONDS (default 30), with
# libFuzzer, under AddressSanitizer and UndefinedBehaviorSanitizer, in build-fuzz/ (or
# $MURVANE_FUZZ_BUILD_DIR) with clang.
# Each starts from our own seeds and every kept finding; the corpora they grow stay in the
# build folder between runs. An input that breaks a property is written to
# build-fuzz/artifacts/: keep a song in fuzz/findings/, a side file in fuzz/findings/side_file/,
# a MIDI file in fuzz/findings/midi/, so that the findings tests check it on every run.
#   bash scripts/fuzz.sh [SECONDS] [more libFuzzer options, given to each]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MURVANE_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}
midi_seconds=${MURVANE_MIDI_FUZZ_SECONDS:-30}
shift || true
side_seconds=$((seconds / 4))
[ "$side_seconds" -ge 1 ] || side_seconds=1
song_seconds=$((seconds - side_seconds))
[ "$song_seconds" -ge 1 ] || song_seconds=1
bash "$root/scripts/setup.sh" clang libclang-rt-dev

generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ \
  -DMURVANE_FUZZ=ON -DMURVANE_ASAN=ON -DMURVANE_BUILD_TESTS=OFF -DMURVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target fuzz_song_load fuzz_side_file make_song_seeds \
  fuzz_midi_import make_midi_seeds

mkdir -p "$build/corpus" "$build/side_file_corpus" "$build/midi-corpus" "$build/artifacts"
rm -rf "$build/seeds" "$build/midi-seeds"
"$build/fuzz/make_song_seeds" "$build/seeds"
"$build/fuzz/make_midi_seeds" "$build/midi-seeds"
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
# The first folder takes the new inputs; the others only seed the run.
"$build/fuzz/fuzz_song_load" -max_total_time="$song_seconds" -max_len=4096 -print_final_stats=1 \
  -artifact_prefix="$build/artifacts/" "$@" "$build/corpus" "$build/seeds" "$root/fuzz/findings"
# A side file is read only up to 4 KiB; a little more tests the bound.
"$build/fuzz/fuzz_side_file" -max_total_time="$side_seconds" -max_len=4200 -print_final_stats=1 \
  -artifact_prefix="$build/artifacts/side-file-" "$@" "$build/side_file_corpus" \
  "$root/fuzz/side_file_seeds" "$root/fuzz/findings/side_file"
"$build/fuzz/fuzz_midi_import" -max_total_time="$midi_seconds" -max_len=16384 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/midi-" "$@" "$build/midi-corpus" \
  "$build/midi-seeds" "$root/fuzz/findings/midi"
