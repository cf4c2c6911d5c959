#!/usr/bin/env bash
# Builds the decision code natively with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and fuzzes every target for a bounded time.
#   scripts/fuzz.sh [SECONDS [TARGET...]]     (default 30 seconds each)
# Seeds come from fuzz/corpus/<target>/ (kept in the repository); new inputs
# go to build/fuzz/corpus/<target>/. A crashing input is kept in
# build/fuzz/findings/<target>/ until it is fixed: each run first replays the
# kept ones, removes those that no longer crash and keeps the others. Prints
# one line per target:
#   fuzz: TARGET execs N findings 0
# (findings: the inputs kept now, earlier ones that still crash and new
# ones) and fails when any target has a finding.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-30}
shift || true
build="$root/build/fuzz"
cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" >/dev/null

targets=("$@")
if [ "${#targets[@]}" = 0 ]; then
  for f in "$root"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

failed=0
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  seeds="$root/fuzz/corpus/$name"
  work="$build/corpus/$name"
  artifacts="$build/findings/$name"
  mkdir -p "$work" "$artifacts" "$seeds"
  log="$build/$name.log"
  # Earlier findings: replayed one by one; one that runs clean now is fixed.
  for finding in "$artifacts"/*; do
    [ -f "$finding" ] || continue
    if "$build/$t" -timeout=25 "$finding" >"$build/$name.replay.log" 2>&1; then
      echo "fuzz: $name: $(basename "$finding") no longer fails: removed"
      rm -f "$finding"
    else
      echo "fuzz: $name: $(basename "$finding") still fails (see $build/$name.replay.log)" >&2
    fi
  done
  set +e
  "$build/$t" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" \
      "$work" "$seeds" >"$log" 2>&1
  rc=$?
  set -e
  execs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' | tail -n1)
  findings=$(find "$artifacts" -type f | wc -l)
  echo "fuzz: $name execs ${execs:-0} findings $findings"
  if [ "$rc" != 0 ] || [ "$findings" != 0 ]; then
    failed=1
    echo "fuzz: $name: see $log and $artifacts" >&2
  fi
done
exit "$failed"
