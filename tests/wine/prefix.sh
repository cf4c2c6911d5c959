#!/usr/bin/env bash
# Manages the Wine prefixes of one build tree.
#   prefix.sh ensure WINE_ROOT ARCH   create WINE_ROOT/ARCH once (ARCH is win64 or win32)
#   prefix.sh start  WINE_ROOT ARCH   ensure, then keep its wineserver running
#   prefix.sh stop   WINE_ROOT ARCH   end its wineserver
# Prefixes are made without the Mono and Gecko add-ons (there is no network)
# and with the null graphics driver, so that windows can be created without X.
# A program that crashes gets no crash dialog (nobody could close it): Wine's
# debugger prints the exception and the backtrace into the program's output
# and ends it, so the test fails at once with the reason in its log. These
# settings are made on every start, so that older prefixes get them too.
set -euo pipefail

cmd=${1:?command}; root=$(realpath -m "${2:?wine root}"); arch=${3:?arch}
case "$arch" in win64|win32) ;; *) echo "prefix.sh: unknown arch $arch" >&2; exit 2;; esac
prefix="$root/$arch"

export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

settings() {
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
}

ensure() {
  [ -f "$prefix/.vel-ready" ] && return 0
  mkdir -p "$root"
  exec 9>"$root/.$arch.lock"
  flock 9
  [ -f "$prefix/.vel-ready" ] && return 0
  rm -rf "$prefix"
  if [ "$arch" = win32 ]; then export WINEARCH=win32; else export WINEARCH=win64; fi
  echo "prefix.sh: creating the $arch Wine prefix in $prefix" >&2
  wineboot -i >/dev/null 2>&1
  settings
  wineserver -w
  touch "$prefix/.vel-ready"
}

case "$cmd" in
  ensure) ensure ;;
  start)
    ensure
    # A server that is already running for this prefix is simply kept.
    wineserver -p >/dev/null 2>&1 || true
    # Start the prefix's own services now, detached from our output: started
    # by the first test instead, they would inherit its output and keep the
    # test runner waiting for it to close.
    wineboot >/dev/null 2>&1 </dev/null || true
    settings </dev/null
    ;;
  stop)
    if [ -d "$prefix" ]; then wineserver -k >/dev/null 2>&1 || true; fi
    ;;
  *) echo "prefix.sh: unknown command $cmd" >&2; exit 2 ;;
esac
