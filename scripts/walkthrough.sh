#!/usr/bin/env bash
# The walkthrough: sets up the machine, builds the product and its Windows
# Installer package, installs it with the Samples feature into a Wine prefix
# of its own (build/demo/win64, never your own ~/.wine, made afresh on every
# run), shows the whole product at work through velctl, step by step,
# upgrades it with one plain msiexec /i to the next release (the same
# sources at the next version, built by the tree), and uninstalls it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/setup.sh
cmake --preset default >/dev/null
# What the walkthrough installs; scripts/test.sh builds the tests as well.
cmake --build --preset default --target msi msi_next velctl veltray veltrayshow crvwmiex
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
package="$root/build/installer/CorvaneVel-$version.msi"
next_package=$(ls "$root"/build/installer/next/CorvaneVel-*.msi)
next_version=$(basename "$next_package" .msi | sed 's/^CorvaneVel-//')
product_key='HKLM\Software\Corvane\Corvane Vel'
# The uninstall entry the library reads (the package writes it, hidden from
# Programs and Features, which shows the release's own entry).
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\{5B7E0C91-2F4A-4D63-9A18-C0D4E6F2A735}'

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

# ---- The product, from its package --------------------------------------------
step "The product is installed from its package with the Samples feature: the library, velctl, the sample action libraries under the names the actions give, and the sample Global action database."
wine msiexec /i "$(winepath -w "$package")" ADDLOCAL=ALL /qn /l*v "$(winepath -w "$demo/install.log")"
say "msiexec /i $(basename "$package") ADDLOCAL=ALL /qn (its log: build/demo/install.log). $install_win:"
(cd "$install_unix" && ls | sed 's/^/  /')
say "The package recorded the folder in the product key and in its uninstall entry, with the version:"
wine reg query "$product_key" /v InstalledLocation /reg:32 | sed -n 's/^ \{4\}/  /p'
wine reg query "$uninstall_key" /reg:32 | grep -E 'InstallLocation|DisplayVersion' | sed 's/^ */  /'
say "One of the sample actions:"
velctl action show 8549 --global

step "The machine's own records, which its factory writes: brand number 5 and a Grevik board (10D3)."
wine reg add "$product_key" /v SystemBrand /t REG_DWORD /d 5 /f /reg:32 >/dev/null
wine reg add "$product_key" /v SystemID /d 10D3 /f /reg:32 >/dev/null
say "reg add \"$product_key\" /v SystemBrand /t REG_DWORD /d 5 /reg:32, and SystemID 10D3."

step "The stand-in firmware bridge is installed as the service crvwmiex and plays a sample machine."
mkdir -p "$shared_unix"
cp build/bin/crvwmiex.exe "$shared_unix/"
bridge install
bridge reply 1 8 "a901 08e0 09e0 ffff 6d20 3101 00" # hot keys 425, 57352, 57353; bezel buttons 8301, 305
bridge reply 1 5 01010000                           # wireless: the LAN radio is there and transmits
say "Key table: hot keys 425, 57352, 57353; bezel buttons 8301, 305. Wireless state: 01 01 00 00."

step "On this machine, with its bridge and its factory records, the clean installation is green: the doctor finds nothing to mend."
doctor_rc=0
doctor_out=$(velctl doctor) || doctor_rc=$?
printf '%s\n' "$doctor_out"
say "velctl doctor's exit code: $doctor_rc (0: nothing to mend; 1: a problem of the product; 3: a part that another package provides is missing)."
if grep -q 'crvLog is controlled by no other account than the one velctl runs as' <<<"$doctor_out"; then
  say "(The note on the log's folder is Wine's: Wine reports every file as owned by the account that runs the" \
    "program. On Windows the package makes Administrators the folder's owner, and that line is ok.)"
fi
if [ "$doctor_rc" -ne 0 ]; then
  printf 'walkthrough: the doctor finds the clean installation wanting\n' >&2
  exit 1
fi

step "The tray stand-ins start from their own folder: the owner of the show event starts the tray program."
cp build/bin/veltray.exe build/bin/veltrayshow.exe "$shared_unix/"
wine "$shared_unix/veltrayshow.exe" >"$demo/veltrayshow.log" 2>&1 &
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

step "A reset removes the user's settings, the quick menu with them; the doctor still finds the installation well."
velctl reset --user --yes
say "velctl --json menu reset finds no quick menu left to remove:"
velctl_json menu reset | python3 -m json.tool | sed 's/^/  /'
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
velctl_json import 'C:\users\Public\hostile.reg' | python3 -m json.tool || true
healthy
say "Every --json output of this walkthrough parsed as one JSON object ($(wc -l <"$json_count") of them)."

# ---- The next release: one plain msiexec /i ---------------------------------------
wine "$shared_unix/veltrayshow.exe" --stop >/dev/null
wait "$owner" || true
velctl tray hide >/dev/null
installed_code() { velctl_json install | python3 -c 'import json, sys; print(json.load(sys.stdin)["packages"][0]["productCode"])'; }
local_count() { wine reg query 'HKCU\Software\Corvane\Corvane Vel\Schemes\Default' /reg:32 | grep -c 'Schemes\\Default\\' || true; }
code=$(installed_code)
locals_before=$(local_count)

step "The next release ($next_version, the same sources built by the tree at the next version) goes over this one with the same plain line; an older package would refuse."
wine msiexec /i "$(winepath -w "$next_package")" /qn /l*v "$(winepath -w "$demo/upgrade.log")"
say "msiexec /i $(basename "$next_package") /qn (its log: build/demo/upgrade.log). Release $version ($code) was removed whole and $next_version installed:"
velctl install
sample_libraries=$(cd "$install_unix" && ls | grep -i '\.dll$' | grep -vic '^VELSERVICE\.dll$')
say "The samples stayed installed ($sample_libraries sample libraries in $install_win), and so did the user's $locals_before Local actions ($(local_count) now)."
if wine msiexec /i "$(winepath -w "$package")" /qn /l*v "$(winepath -w "$demo/downgrade.log")"; then
  say "walkthrough: the older package went over the newer one" >&2
  exit 1
fi
say "msiexec /i $(basename "$package") /qn now refuses and changes nothing (its log: build/demo/downgrade.log):"
grep -a 'A later version of Corvane Vel' "$demo/downgrade.log" | head -n 1 | sed 's/^/  /'
velctl doctor | tail -n 1

# ---- The end: uninstalled ---------------------------------------------------------
code=$(installed_code)
step "Uninstalled, the product takes away its files, its records, both uninstall entries and the type library registration; the user's data stays."
wine msiexec /x "$code" /qn /l*v "$(winepath -w "$demo/uninstall.log")"
say "msiexec /x $code /qn (its log: build/demo/uninstall.log)."
if [ -e "$install_unix" ]; then say "$install_win is still there."; else say "$install_win is gone."; fi
say "What is left: the stand-ins' folder, C:\Program Files (x86)\Corvane\Shared:"
(cd "$shared_unix" && ls | sed 's/^/  /')
say "the machine's records, which the factory wrote:"
wine reg query "$product_key" /reg:32 | sed -n 's/^ \{4\}/  /p'
local_actions=$(wine reg query 'HKCU\Software\Corvane\Corvane Vel\Schemes\Default' /reg:32 | grep -c 'Schemes\\Default\\' || true)
log_left=", and no log folder"
if [ -e "$WINEPREFIX/drive_c/ProgramData/crvLog/VELSERVICE.log" ]; then
  log_left=", and its folder C:\ProgramData\crvLog with its log file VELSERVICE.log (an uninstall takes the folder only when it is empty)"
fi
say "the error log's switch, HKLM\Software\crvLog \"Settings\" = $(wine reg query 'HKLM\Software\crvLog' /v Settings /reg:32 | sed -n 's/.*REG_DWORD *//p')$log_left;"
say "and the user's data: $local_actions actions of the Local database and the quick menu (HKCU\Software\Corvane\Corvane Vel),"
say "which an uninstall leaves, as Windows programs do (docs/deployment.md says how to remove it)."

step "The doctor, run from the build, says that the product is not installed."
wine "$root/build/bin/velctl.exe" doctor || true

cat <<TXT

That was the whole product, from its package to its removal. The
walkthrough's Wine prefix is
  $WINEPREFIX
To install the product in it again and run velctl by hand:
  export WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all
  wine msiexec /i "$(winepath -w "$package")" ADDLOCAL=ALL /qn
  wine "$install_unix/velctl.exe" --help
  wine "$install_unix/velctl.exe" doctor
The stand-in bridge answers from its reply table: wine "$shared_unix/crvwmiex.exe" show
(see docs/firmware-bridge.md). The next walkthrough starts again from a fresh prefix.
TXT
