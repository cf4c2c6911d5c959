#!/usr/bin/env bash
# Builds velbench and runs its figures and the soak in the build tree's
# 64-bit and 32-bit Wine prefixes, one after the other.
#   scripts/bench.sh [--rounds N | --max-rounds N] [--budget S] [--calls N]
#                    [--no-soak | --soak-only] [--arch win64|win32] [FIGURE...]
# A figure is the median of its rounds' paired ratios; its rounds go on, from
# 9, until the spread (upper quartile less lower quartile of those ratios) is
# under 0.05, up to 99 rounds (--max-rounds) or 120 seconds (--budget);
# --rounds N takes exactly N rounds. --calls: export calls of the soak
# (default 100,000); FIGURE: only those figures (velbench --list names
# them); --soak-only: the soak alone. Prints, per prefix:
#   bench: NAME ratio X.XX q1 X.XX q3 X.XX spread X.XX rounds N
#          (ours / the bare platform calls; target 1.05 or less; the scaling
#          figures, vmenu_scaling, export_scaling, doctor_scaling and
#          import_tree_scaling, compare a large case's cost per entry with a
#          small one's: 1.00 is linear;
#          "(spread over 0.05)" when the rounds ran out first)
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
    --rounds|--max-rounds|--budget) bench_args+=("$1" "$2"); shift 2 ;;
    --calls) soak_args+=(--calls "$2"); shift 2 ;;
    --no-soak) soak=0; shift ;;
    --soak-only) figures_too=0; shift ;;
    --arch) arches=("$2"); shift 2 ;;
    -h|--help) sed -n '2,20' "$0"; exit 0 ;;
    *) figures+=("$1"); shift ;;
  esac
done

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target velbench

figures_out=$(mktemp -d)
trap 'rm -rf "$figures_out"' EXIT
for arch in "${arches[@]}"; do
  echo "== $arch"
  tests/wine/prefix.sh start build/wine "$arch"
  if [ "$figures_too" = 1 ]; then
    VEL_WINE_ARCH=$arch tests/wine/run.sh build/wine build/bin/velbench.exe "${bench_args[@]}" "${figures[@]}" |
      tee "$figures_out/$arch"
  fi
  if [ "$soak" = 1 ]; then
    VEL_WINE_ARCH=$arch tests/wine/run.sh build/wine build/bin/velbench.exe soak "${soak_args[@]}"
  fi
  tests/wine/prefix.sh stop build/wine "$arch"
done

# The figures of both prefixes side by side: each figure's ratio, its spread
# and the rounds it took (a * marks a spread the rounds did not bring under
# 0.05).
if [ "$figures_too" = 1 ]; then
  echo
  awk -v arches="${arches[*]}" '
    BEGIN { n = split(arches, arch, " ") }
    FNR == 1 { file++ }
    $1 == "bench:" {
      name = $2; if (!(name in seen)) { seen[name] = 1; order[++count] = name }
      for (i = 3; i < NF; i += 2) field[name, file, $i] = $(i + 1)
      if ($0 ~ /spread over/) { field[name, file, "spread"] = field[name, file, "spread"] "*"; over = 1 }
    }
    END {
      printf "%-20s", "figure"
      for (a = 1; a <= n; a++) printf "  %6s %6s %6s", arch[a], "spread", "rounds"
      printf "\n"
      for (k = 1; k <= count; k++) {
        printf "%-20s", order[k]
        for (a = 1; a <= n; a++) {
          printf "  %6s %6s %6s", field[order[k], a, "ratio"], field[order[k], a, "spread"], field[order[k], a, "rounds"]
        }
        printf "\n"
      }
      if (over) print "* the rounds ran out before the spread was under 0.05"
    }' "${arches[@]/#/$figures_out/}"
fi
