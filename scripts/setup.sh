#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build, the tests and the
# walkthrough need. Idempotent: it does nothing when everything is present.
# As root it installs; as another user it prints the command to run and stops.
set -euo pipefail

packages=(
  wine wine64 wine32:i386
  g++-mingw-w64-i686-posix mingw-w64-tools
  gcc-mingw-w64-x86-64-posix
  cmake ninja-build googletest libcli11-dev nlohmann-json3-dev
  python3 clang libclang-rt-14-dev
  wixl msitools
)

need_i386=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  need_i386=1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "$need_i386" = 0 ] && [ "${#missing[@]}" = 0 ]; then
  exit 0
fi

cmd="dpkg --add-architecture i386 && apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${packages[*]}"
if [ "$(id -u)" != 0 ]; then
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "setup: these Debian packages are missing: ${missing[*]}" >&2
  fi
  if [ "$need_i386" = 1 ]; then
    echo "setup: the i386 architecture is not enabled (Wine's 32-bit part needs it)" >&2
  fi
  echo "setup: run this as root, then run the command again:" >&2
  echo "  sudo sh -c '$cmd'" >&2
  exit 1
fi

echo "setup: installing ${missing[*]:-the i386 architecture}" >&2
if [ "$need_i386" = 1 ]; then
  dpkg --add-architecture i386
fi
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
echo "setup: done" >&2
