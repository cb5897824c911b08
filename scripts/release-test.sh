#!/usr/bin/env bash
# Builds the station, its tests and its benchmarks in Release (scripts/bench.sh's
# tree) and runs every test there: what only the optimiser or a disabled assert
# changes fails here, not on a user's station. Arguments are passed to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"
build=$("$root/scripts/configure-release.sh")
cmake --build "$build"
cd "$build"
# The fuzz targets are a clang tree of their own whatever this one is: the
# sanitizer test command builds and runs them.
"$root/scripts/loopback-only.sh" ctest --no-tests=error --output-on-failure -j"$(nproc)" -E '^fuzz_' "$@"
