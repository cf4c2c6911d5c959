#!/usr/bin/env bash
# The walkthrough: sets up the machine, builds the product, installs a sample
# product into a Wine prefix of its own (build/demo/win64, never your own
# ~/.wine, made afresh on every run) and shows the whole product at work
# through velctl, step by step.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/setup.sh
cmake --preset default >/dev/null
# What the walkthrough installs; scripts/test.sh builds the tests as well.
cmake --build --preset default --target VELSERVICE velctl SampleOps KeyPush VelOv veltray veltrayshow crvwmiex

step() { printf '\n\033[1m== %s\033[0m\n' "$1"; }
say() { printf '%s\n' "$@"; }

# ---- A fresh prefix: a copy of a pristine one, made on the first run ---------
demo="$root/build/demo"
export WINEPREFIX="$demo/win64"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ -d "$WINEPREFIX" ]; then wineserver -k >/dev/null 2>&1 || true; fi
rm -rf "$WINEPREFIX"
tests/wine/prefix.sh ensure "$demo/pristine" win64
cp -a "$demo/pristine/win64" "$WINEPREFIX"
tests/wine/prefix.sh start "$demo" win64
trap 'tests/wine/prefix.sh stop "$demo" win64' EXIT

install_win='C:\Program Files (x86)\Corvane\Vel'
install_unix="$WINEPREFIX/drive_c/Program Files (x86)/Corvane/Vel"
shared_unix="$WINEPREFIX/drive_c/Program Files (x86)/Corvane/Shared"
velctl() { wine "$install_unix/velctl.exe" "$@"; }
# Every --json output of the walkthrough is checked to be one JSON object.
json_count="$demo/json-outputs"
: >"$json_count"
velctl_json() {
  local out rc=0
  out=$(velctl --json "$@") || rc=$?
  if ! printf '%s' "$out" | python3 -m json.tool >/dev/null; then
    printf 'walkthrough: velctl --json %s gave no JSON object:\n%s\n' "$*" "$out" >&2
    exit 1
  fi
  echo >>"$json_count"
  printf '%s\n' "$out"
  return "$rc"
}
bridge() { wine "$shared_unix/crvwmiex.exe" "$@"; }

# ---- The sample product ------------------------------------------------------
step "A sample product is installed: its programs, the library and the action libraries in one install folder."
mkdir -p "$install_unix" "$shared_unix"
cp build/bin/VELSERVICE.dll build/bin/velctl.exe build/bin/VelOv.exe build/bin/veltray.exe build/bin/veltrayshow.exe \
  build/bin/samples/KeyPush.dll "$install_unix/"
# One sample library stands for each library the action records and the
# initialisation table name; the library finds them by those names.
for library in AUXOPS.DLL MENUOPS.DLL HOTOPS.DLL RIMOPS.DLL hidops.dll CRVOPS.DLL; do
  cp build/bin/samples/SampleOps.dll "$install_unix/$library"
done
say "$install_win:"
(cd "$install_unix" && ls | sed 's/^/  /')

step "The installer's registry file records the install folder, the version, the machine and 86 actions."
wine reg import "$(winepath -w stand-ins/product/sample-product.reg)" /reg:32
say "Imported stand-ins/product/sample-product.reg into the 32-bit registry view. One of its actions:"
velctl action show 8549 --global

step "The stand-in firmware bridge is installed as the service crvwmiex and plays a sample machine."
cp build/bin/crvwmiex.exe "$shared_unix/"
bridge install
bridge reply 1 8 "a901 08e0 09e0 ffff 6d20 3101 00" # hot keys 425, 57352, 57353; bezel buttons 8301, 305
bridge reply 1 5 01010000                           # wireless: the LAN radio is there and transmits
say "Key table: hot keys 425, 57352, 57353; bezel buttons 8301, 305. Wireless state: 01 01 00 00."

step "The tray stand-ins start: the owner of the show event starts the tray program."
wine "$install_unix/veltrayshow.exe" >"$demo/veltrayshow.log" 2>&1 &
owner=$!
tray_running() { velctl_json tray status | grep -q '"trayRunning":true'; }
wait_for_tray() { for _ in $(seq 60); do tray_running && return 0; sleep 0.5; done; return 1; }
wait_for_no_tray() { for _ in $(seq 60); do tray_running || return 0; sleep 0.5; done; return 1; }
wait_for_tray
say "veltrayshow.exe owns the event \"Corvane VELCTRL SysTray\"; veltray.exe shows the icon."

# ---- The product at work, through velctl -------------------------------------
step "The library loads from the install folder and answers its self-test."
velctl selftest

step "It finds the install folder and the version that the installer recorded, and the on-screen program."
velctl install

step "The board belongs to the Grevik family, the brand number is 5, and Windows is classified as the library sees it."
velctl platform

step "The quick menu: the user has none yet, so the first read stores brand 5's default list (8549 goes to the end)."
velctl menu

step "The firmware reports the hot keys and the bezel buttons through the bridge."
velctl hotkeys
velctl bezel

step "It reports the wireless radios' state: the LAN radio transmits."
velctl wireless

step "A press of action 8549 goes to HOTOPS.DLL in the install folder, which writes a line to its journal."
journal="$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')\\Corvane\\Vel Samples\\actions.log")"
velctl press 8549
say "The sample libraries' journal ($(winepath -w "$journal")):"
sed 's/^/  /' "$journal"

step "An action whose library is not installed: with the error log on, the failed press leaves an entry."
velctl action set 9100 "Name=Camera" "Assignment=Fn+F10" szActionDll=CAMOPS.DLL
velctl log on
velctl press 9100 || true
velctl log show
velctl log off

step "Hiding the tray icon ends the tray program; showing it pulses the show event, and the program comes back."
velctl tray hide
wait_for_no_tray
velctl tray status
velctl tray show
wait_for_tray
velctl tray status

step "The doctor checks the whole installation, changing nothing: it finds the action without its library."
velctl doctor || true

step "Mended by removing that action from the user's database, the installation is well again."
velctl action remove 9100
velctl doctor | tail -n 1

# ---- The user's settings: list, export, reset, import -------------------------
settings_unix="$WINEPREFIX/drive_c/users/Public/vel-settings.reg"
settings_win=$(winepath -w "$settings_unix")
healthy() { velctl doctor | tail -n 1; }

step "The user's Local action database: each action's ID, name, library and alias (and with --global the machine's)."
velctl action list
velctl_json action list --global | python3 -c 'import json, sys; print("  the Global database holds", len(json.load(sys.stdin)["actions"]), "actions")'
healthy

step "The user's settings go to a registry file that reg import accepts: parameters, the quick menu, the Local records."
velctl export "$settings_win"
say "$settings_win begins:"
iconv -f UTF-16 -t UTF-8 "$settings_unix" | head -n 12 | sed 's/^/  /'
healthy

step "A reset removes the user's settings; the doctor still finds the installation well, and the next read copies afresh."
velctl reset --user --yes
velctl_json menu reset | python3 -m json.tool
healthy

step "The import, judged line by line before it writes, brings the user's quick menu and records back."
velctl import "$settings_win" --dry-run
velctl import "$settings_win"
velctl menu | head -n 4
healthy

step "A file that reaches outside the user's product key is refused with its line, and nothing changes."
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Corvane\\Corvane Vel]\r\n"SystemBrand"=dword:00000001\r\n' \
  >"$WINEPREFIX/drive_c/users/Public/hostile.reg"
velctl import 'C:\users\Public\hostile.reg' || true
velctl_json import 'C:\users\Public\hostile.reg' | python3 -m json.tool | head -n 12 || true
healthy
say "Every --json output of this walkthrough parsed as one JSON object ($(wc -l <"$json_count") of them)."

# ---- The end -------------------------------------------------------------------
wine "$install_unix/veltrayshow.exe" --stop >/dev/null
wait "$owner" || true
velctl tray hide >/dev/null

cat <<TXT

That was the whole product. The walkthrough's Wine prefix is
  $WINEPREFIX
with the sample product installed in $install_win.
To run velctl in it by hand:
  export WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all
  wine "$install_unix/velctl.exe" --help
  wine "$install_unix/velctl.exe" doctor
The stand-in bridge answers from its reply table: wine "$shared_unix/crvwmiex.exe" show
(see docs/firmware-bridge.md). The next walkthrough starts again from a fresh prefix.
TXT
