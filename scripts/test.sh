#!/usr/bin/env bash
# One command to test everything: installs what is missing (with the sound server the
# audio test talks to, the X server the exit test kills under the program and the tool it
# clicks with, a window manager the key test runs under, the locale data one drum test builds,
# clang for the fuzzer, the validators the install test runs on the desktop entry, the MIME
# package and the software-centre entry, and lintian with dpkg-dev for the Debian package and
# man for the manual pages),
# builds, and runs the whole suite through ctest: the quick tests
# first, then the long playback tests (label "long"). Then, each in its own build folder:
#   1. the song loader's and the side-file parser's fuzzers for $MURVANE_FUZZ_SECONDS (default 60)
#      seconds between them, then the MIDI import's for $MURVANE_MIDI_FUZZ_SECONDS (default 30)
#      (build-fuzz/);
#   2. the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/);
#   3. the tests that run the audio thread against others under ThreadSanitizer (build-tsan/).
# Every sanitizer report fails the run. MURVANE_QUICK=1 runs only the quick tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" pulseaudio pulseaudio-utils locales clang libclang-rt-dev \
  xvfb xauth xdotool openbox \
  desktop-file-utils libxml2-utils appstream \
  lintian dpkg-dev file man-db
bash "$root/scripts/build.sh"

export QT_QPA_PLATFORM=offscreen
# A runtime folder for the private sound server, and an empty settings folder: the tests may
# neither read nor change the user's own settings (Qt keeps the file dialog's history there, and
# a folder left in it is listed by every later dialog).
private=$(mktemp -d)
trap 'rm -rf "$private"' EXIT
export XDG_RUNTIME_DIR=$private/runtime XDG_CONFIG_HOME=$private/config
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"

run_ctest() {
  (cd "$1" && shift && ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@")
}
stage() {
  echo
  echo "=== $* ($(date -u +%H:%M:%S))"
}

build=${MURVANE_BUILD_DIR:-$root/build}
run_ctest "$build" -LE long
[ "${MURVANE_QUICK:-0}" = 1 ] && exit 0

stage "The long playback tests"
run_ctest "$build" -L long

stage "Song::Load and the side-file parser under libFuzzer for ${MURVANE_FUZZ_SECONDS:-60} s, the MIDI import for ${MURVANE_MIDI_FUZZ_SECONDS:-30} s"
bash "$root/scripts/fuzz.sh" "${MURVANE_FUZZ_SECONDS:-60}" 2>&1 | grep -v '^#[0-9]' || {
  echo "The fuzzer found an input that breaks a property: see build-fuzz/artifacts/" >&2
  exit 1
}

# Known noise is handled where it arises: leaks inside libpulse are suppressed by
# scripts/lsan.supp, races inside it (it is not instrumented) by scripts/tsan.supp, and the
# pool-allocation test makes the sanitizer allocator return null.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp

stage "The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer"
MURVANE_BUILD_DIR=$root/build-asan bash "$root/scripts/build.sh" \
  -DMURVANE_ASAN=ON -DMURVANE_BUILD_BENCH=OFF
run_ctest "$root/build-asan"

stage "The threaded tests under ThreadSanitizer"
generator=()
if [ ! -f "$root/build-tsan/CMakeCache.txt" ] && command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi
cmake -S "$root" -B "$root/build-tsan" "${generator[@]}" -DMURVANE_TSAN=ON \
  -DMURVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-tsan" --parallel "$(nproc)" --target murvane_thread_tests
run_ctest "$root/build-tsan" -L threads
