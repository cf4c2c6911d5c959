#!/usr/bin/env bash
# Sets up the machine (scripts/setup.sh), builds everything and runs every
# test under Wine, in the build tree's 64-bit and 32-bit prefixes.
# Arguments are passed to ctest, e.g. scripts/test.sh -R registry_tests.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default "$@"
