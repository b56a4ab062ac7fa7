#!/usr/bin/env bash
# Builds the Debian package murvane_<version>_<arch>.deb from a release build and prints its path
# on the last line.
#   scripts/package.sh [BUILD_DIR [OUT_DIR]]
# BUILD_DIR (default build-release/) is configured on first use as a release build for the
# prefix /usr without the tests and benchmarks; an existing one is used as it is configured, but
# only when it is a release build. The package goes to OUT_DIR (default BUILD_DIR). Install it
# with `sudo apt install ./murvane_<version>_<arch>.deb`, remove it with `sudo apt remove murvane`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
out=${2:-$build}

# dpkg-shlibdeps (dpkg-dev) works out the package's Depends; cpack finds the binaries with file.
bash "$root/scripts/setup.sh" dpkg-dev file >&2

if [ -f "$build/CMakeCache.txt" ]; then
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
  if [ "$type" != Release ]; then
    echo "package.sh: $build is a '$type' build; the package is made from a release build" >&2
    exit 2
  fi
else
  MURVANE_BUILD_DIR=$build bash "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr -DMURVANE_BUILD_TESTS=OFF -DMURVANE_BUILD_BENCH=OFF >&2
fi
cmake --build "$build" --parallel "$(nproc)" >&2

mkdir -p "$out"
out=$(cd "$out" && pwd)
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >&2
rm -rf "$out/_CPack_Packages"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb="$out/murvane_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || {
  echo "package.sh: cpack did not write $deb" >&2
  exit 1
}
echo "$deb"
