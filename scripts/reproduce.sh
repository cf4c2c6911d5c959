#!/usr/bin/env bash
# Builds the Windows Installer package twice from this clone, each time in a
# fresh build tree of its own (build/reproduce/a and build/reproduce/"b
# folder"), compiling and linking every program and library the package
# ships, and compares the two packages byte for byte. Both take their time
# from SOURCE_DATE_EPOCH, or else from the last commit. CI runs it after the
# tests (.ci/run); ctest's msi.reproducible checks the packaging step alone
# on every test run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/setup.sh
out="$root/build/reproduce"
rm -rf "$out"
packages=()
for tree in a "b folder"; do
  dir="$out/$tree"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir" --target msi >/dev/null
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
  packages+=("$dir/installer/CorvaneVel-$version.msi")
done
if cmp -s "${packages[0]}" "${packages[1]}"; then
  echo "reproduce: the two packages are the same, byte for byte ($(stat -c %s "${packages[0]}") bytes, $(sha256sum "${packages[0]}" | cut -c1-16))"
  rm -rf "$out"
else
  echo "reproduce: the packages differ: ${packages[0]} and ${packages[1]} (kept)" >&2
  cmp -l "${packages[0]}" "${packages[1]}" | head -n 5 >&2 || true
  exit 1
fi
