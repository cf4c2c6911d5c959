#!/usr/bin/env bash
# Runs a Windows program in one of the build tree's Wine prefixes.
#   run.sh WINE_ROOT PROGRAM [ARGS...]
# VEL_WINE_ARCH selects the prefix: win64 (default) or win32.
# This is the build's CMAKE_CROSSCOMPILING_EMULATOR, so ctest runs every
# test program through it.
set -euo pipefail
root=$(realpath -m "${1:?wine root}"); shift
arch=${VEL_WINE_ARCH:-win64}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$here/prefix.sh" ensure "$root" "$arch"
export WINEPREFIX="$root/$arch"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
exec wine "$@"
