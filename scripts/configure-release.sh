#!/usr/bin/env bash
# Configures the Release tree (-O3, NDEBUG) with the station, its tests and its
# benchmarks, in build/release or VELKOR_RELEASE_BUILD; prints its folder.
# scripts/bench.sh and scripts/release-test.sh share it, so that one tree, built
# as a user builds the station, serves both without being configured back and forth.
# Warnings fail this build as they fail the test build: the optimiser finds some
# that a Debug build never shows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELKOR_RELEASE_BUILD:-$root/build/release}

. "$root/scripts/compiler-cache.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_BENCH=ON -DVELKOR_TESTS=ON \
  -DVELKOR_WERROR=ON \
  "${launcher[@]}" >&2
echo "$build"
