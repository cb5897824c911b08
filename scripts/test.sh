#!/usr/bin/env bash
# Installs what is missing, builds the station with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELKOR_TEST_BUILD:-$root/build/test}

"$root/scripts/install-deps.sh"

. "$root/scripts/compiler-cache.sh"
# Ninja's automoc step misses headers that a merge or checkout adds to an existing
# build: start its generated files afresh whenever the set of headers changes.
headers=$(cd "$root" && git ls-files -co --exclude-standard -- '*.h' | sort | md5sum)
if [ -f "$build/.headers" ] && [ "$(cat "$build/.headers")" != "$headers" ]; then
  find "$build" -name '*_autogen' -type d -prune -exec rm -rf {} +
  find "$build" -name ParseCache.txt -delete
fi
# Warnings fail this build: CI runs it, so the station stays warning-free.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELKOR_SANITIZE=ON -DVELKOR_WERROR=ON "${launcher[@]}"
cmake --build "$build"
echo "$headers" > "$build/.headers"
# The fuzz targets are a clang tree of their own: built here, so that their tests
# only run them.
VELKOR_FUZZ_BUILD="$build/fuzz" "$root/scripts/fuzz.sh" --build
cd "$build"
"$root/scripts/loopback-only.sh" ctest --no-tests=error --output-on-failure -j"$(nproc)" "$@"
