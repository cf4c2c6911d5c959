#!/usr/bin/env bash
# The walkthrough: sets up the machine, builds the product, installs a sample
# product into a Wine prefix of its own (build/demo/win64, never your own
# ~/.wine) and shows the library at work through velctl, step by step.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default

demo_root="$root/build/demo"
tests/wine/prefix.sh start "$demo_root" win64
trap 'tests/wine/prefix.sh stop "$demo_root" win64' EXIT
export WINEPREFIX="$demo_root/win64"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# The product's programs live in its install folder, with the library.
install_unix="$WINEPREFIX/drive_c/Program Files (x86)/Corvane/Vel"
install_win='C:\Program Files (x86)\Corvane\Vel'
mkdir -p "$install_unix"
cp build/bin/VELSERVICE.dll build/bin/velctl.exe "$install_unix/"

velctl() { wine "$install_unix/velctl.exe" "$@"; }
step() { printf '\n\033[1m== %s\033[0m\n' "$1"; }

step "The library loads from the install folder and answers its self-test."
velctl selftest

step "Its string table carries the product's texts; string 101 is the product's name."
velctl string 101
velctl string 3

step "The installer records the install folder and the version; the library finds them."
wine reg add 'HKLM\Software\Corvane\Corvane Vel' /v InstalledLocation /d "$install_win" /f /reg:32 >/dev/null
wine reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\{5B7E0C91-2F4A-4D63-9A18-C0D4E6F2A735}' \
  /v DisplayVersion /d 1.0.0.1 /f /reg:32 >/dev/null
velctl install

step "The machine: its platform family, and Windows as the library classifies it."
velctl platform

step "The machine-wide (Global) action database gets a record for action 8420."
velctl action set 8420 Name=Mute "Assignment=Fn+F3" szActionDll=crvMute.dll IconId=3 --global

step "The user's first read copies it into the per-user (Local) database."
velctl action show 8420

step "The user's copy changes; the machine's stays."
velctl action set 8420 "Name=Mute the speakers"
velctl action show 8420 --global

step "Removed from the Local database, it comes back from the Global one on the next read."
velctl action remove 8420
velctl action show 8420

step "A parameter that only the Global database has is copied on the user's first read."
velctl param set SystemBrand 2 --global
velctl param get SystemBrand

step "Actions are carried out by action libraries; a sample one goes into the install folder."
cp build/bin/samples/SampleOps.dll build/bin/samples/KeyPush.dll "$install_unix/"
# The samples' journal and press counts start afresh on each walkthrough.
journal_win="$(wine cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')\Corvane\Vel Samples\actions.log"
rm -f "$(winepath -u "$journal_win")"
wine reg delete 'HKCU\Software\Corvane\Vel Samples' /f >/dev/null 2>&1 || true
velctl action set 8600 "Name=Presentation mode" "Assignment=Fn+F7" szActionDll=SampleOps.dll --global

step "A press of action 8600 loads SampleOps.dll from the install folder and calls its crvDoAction."
velctl press 8600
velctl press 8600 --flags 1

step "Its state: the library writes the number of presses into the caller's record."
velctl state 8600

step "A key push goes to KeyPush.dll, found beside the calling program (velctl.exe here)."
velctl keypush 8600 0x1234 42

step "A record whose library would lie outside the install folder is refused; nothing is loaded."
velctl action set 8601 Name=Escape 'szActionDll=..\SampleOps.dll' --global
velctl press 8601 || true

step "Initialising the 87 actions of the built-in table: none of its libraries is installed here."
velctl init || true

step "What the sample libraries wrote to their journal."
sed 's/^/  /' "$(winepath -u "$journal_win")"

step "The user's rights, and the built-in panel: every monitor examined and its EDID."
velctl admin
velctl display

step "The tray program and the owner of the show event start (stand-ins); the tray icon is up."
cp build/bin/veltray.exe build/bin/veltrayshow.exe "$install_unix/"
wine "$install_unix/veltrayshow.exe" >"$demo_root/veltrayshow.log" 2>&1 &
owner=$!
tray_running() { velctl --json tray status | grep -q '"trayRunning":true'; }
wait_for_tray() { for _ in $(seq 60); do tray_running && return 0; sleep 0.5; done; return 1; }
wait_for_no_tray() { for _ in $(seq 60); do tray_running || return 0; sleep 0.5; done; return 1; }
wait_for_tray
velctl tray status

step "Hiding the icon asks the tray program to quit and stores the user's choice."
velctl tray hide
wait_for_no_tray
velctl tray status

step "Showing it pulses the show event; its owner starts the tray program again."
velctl tray show
wait_for_tray
velctl tray status
wine "$install_unix/veltrayshow.exe" --stop
wait "$owner" || true
velctl tray hide >/dev/null
echo "The owner of the show event reported:"
sed 's/^/  /' "$demo_root/veltrayshow.log"

# The firmware bridge: the stand-in, where the library expects the maker's bridge.
shared_unix="$WINEPREFIX/drive_c/Program Files (x86)/Corvane/Shared"
mkdir -p "$shared_unix"
cp build/bin/crvwmiex.exe "$shared_unix/"
bridge() { wine "$shared_unix/crvwmiex.exe" "$@"; }

step "The firmware is asked through the firmware bridge; the stand-in installs itself as the service crvwmiex."
bridge clear
bridge install

step "It plays a machine whose key table holds two hot keys and one bezel button."
bridge reply 1 8 08e009e0ffff310100
velctl hotkeys
velctl bezel

step "Its wireless state bytes say that the wireless LAN radio transmits."
bridge reply 1 5 01010000
velctl wireless

step "When the firmware does not answer that query, the library reads the radio device table instead."
bridge reply 1 5 --rc 1
bridge reply 1 27 0000000000000002 0000000000000000 00000000000000000000000100000000 02000000000000000000000000000000
velctl wireless

step "A reply of the wrong length is no answer: the library reports E_FAIL and an empty list."
bridge reply 1 8 08e0 --elements 127
velctl hotkeys || true
bridge reply 1 8 08e009e0ffff310100
bridge show

step "The machine's settings: a wireless WAN radio, the interface language, an ATI graphics unit."
wine reg delete 'HKLM\Software\Corvane\Corvane Vel' /v Wwan /f /reg:32 >/dev/null 2>&1 || true
velctl wwan
wine reg add 'HKLM\Software\Corvane\Corvane Vel' /v Wwan /d Yes /f /reg:32 >/dev/null
velctl wwan
velctl lang
velctl ati

step "The quick menu: a user without one gets the default list of the machine's brand number."
wine reg delete 'HKCU\Software\Corvane\Corvane Vel' /v VMenuActionIDList /f >/dev/null 2>&1 || true
velctl param set SystemBrand 5 --global
velctl action set 305 Name=Lock szActionDll=crvLock.dll --global >/dev/null
velctl action set 414 Name=Mute szActionDll=crvMute.dll --global >/dev/null
velctl action set 8550 "Name=Presentation" szActionDll=crvPresent.dll --global >/dev/null
velctl action set 8549 "Name=Display settings" szActionDll=crvDisplay.dll --global >/dev/null
velctl platform | grep Brand
bridge reply 1 8 a901ffff6d2000        # the hot key 425 and the bezel button 8301
echo "Bezel button 8301 keeps 8550 in the default list; the hot key 425 puts 8549 at the end."
velctl menu

step "The user's own menu is stored in the order given, each action's record written back whole."
velctl menu set 414 305 8549
velctl menu

cat <<TXT

The stand-in bridge stays installed in the walkthrough's prefix and answers
from its reply table (see stand-ins/bridge/README.md):
  WINEPREFIX="$WINEPREFIX" wine "$shared_unix/crvwmiex.exe" show
  WINEPREFIX="$WINEPREFIX" wine "$shared_unix/crvwmiex.exe" reply 1 8 ffff3101
  WINEPREFIX="$WINEPREFIX" wine "$shared_unix/crvwmiex.exe" uninstall
TXT

cat <<TXT

The walkthrough's Wine prefix is $WINEPREFIX
and the sample product is installed in $install_win.
To run velctl in it by hand:
  WINEPREFIX="$WINEPREFIX" wine "$install_unix/velctl.exe" --help
TXT
