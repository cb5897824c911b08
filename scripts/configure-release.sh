#!/usr/bin/env bash
# Configures the Release tree (-O3, NDEBUG) with the station, its tests and its
# benchmarks, in build/release or VELKOR_RELEASE_BUILD; prints its folder.
# scripts/bench.sh, scripts/release-test.sh and scripts/run.sh share it, so that one
# tree, built as a user builds the station, serves them all without being configured
# back and forth: a tree configured with other settings compiles every unit anew,
# the compiler cache included.
# Warnings fail this build as they fail the test build: the optimiser finds some
# that a Debug build never shows.
#   scripts/configure-release.sh --unless-configured   leaves a tree that has these
#     settings as it is: it re-runs cmake by itself when a CMakeLists.txt changes,
#     and a forced configure alone costs seconds
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELKOR_RELEASE_BUILD:-$root/build/release}

. "$root/scripts/compiler-cache.sh"
settings=(CMAKE_BUILD_TYPE=Release VELKOR_BENCH=ON VELKOR_TESTS=ON VELKOR_WERROR=ON)
for flag in "${launcher[@]}"; do
  settings+=("${flag#-D}")
done

# Whether the tree holds every setting, each as given.
configured() {
  [ -f "$build/build.ninja" ] && [ -f "$build/CMakeCache.txt" ] || return 1
  local setting name
  for setting in "${settings[@]}"; do
    name=${setting%%=*}
    [ "$(sed -n "s/^$name:[A-Z]*=//p" "$build/CMakeCache.txt" | head -n 1)" = "${setting#*=}" ] || return 1
  done
}

if [ "${1:-}" != --unless-configured ] || ! configured; then
  cmake -S "$root" -B "$build" -G Ninja "${settings[@]/#/-D}" >&2
fi
echo "$build"
