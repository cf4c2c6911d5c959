#!/usr/bin/env bash
# Builds velbench and runs its figures and the soak in the build tree's
# 64-bit and 32-bit Wine prefixes, one after the other.
#   scripts/bench.sh [--rounds N] [--calls N] [--no-soak | --soak-only] [--arch win64|win32] [FIGURE...]
# --rounds: rounds per figure (default 9; the median ratio is reported);
# --calls: export calls of the soak (default 100,000); FIGURE: only those
# figures (velbench --list names them); --soak-only: the soak alone. Prints,
# per prefix:
#   bench: NAME ratio X.XX          (ours / the bare platform calls; target 1.05 or less;
#                                    the scaling figures, vmenu_scaling, export_scaling, doctor_scaling and
#                                    import_tree_scaling, compare a large case's cost per entry with a small
#                                    one's: 1.00 is linear)
#   soak: handles +N, soak: private_kb +N, soak: modules +N
# Run it on a quiet machine: the figures are timings. Nothing passes or fails
# on a figure; the script fails only when the build or a run fails.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

figures=()
bench_args=()
soak_args=()
soak=1
figures_too=1
arches=(win64 win32)
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) bench_args+=(--rounds "$2"); shift 2 ;;
    --calls) soak_args+=(--calls "$2"); shift 2 ;;
    --no-soak) soak=0; shift ;;
    --soak-only) figures_too=0; shift ;;
    --arch) arches=("$2"); shift 2 ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) figures+=("$1"); shift ;;
  esac
done

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target velbench

for arch in "${arches[@]}"; do
  echo "== $arch"
  tests/wine/prefix.sh start build/wine "$arch"
  if [ "$figures_too" = 1 ]; then
    VEL_WINE_ARCH=$arch tests/wine/run.sh build/wine build/bin/velbench.exe "${bench_args[@]}" "${figures[@]}"
  fi
  if [ "$soak" = 1 ]; then
    VEL_WINE_ARCH=$arch tests/wine/run.sh build/wine build/bin/velbench.exe soak "${soak_args[@]}"
  fi
  tests/wine/prefix.sh stop build/wine "$arch"
done
