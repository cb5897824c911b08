#!/usr/bin/env bash
# Installs what is missing, builds the station with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELKOR_TEST_BUILD:-$root/build/test}

"$root/scripts/install-deps.sh"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELKOR_SANITIZE=ON "${launcher[@]}"
cmake --build "$build"
cd "$build"
ctest --no-tests=error --output-on-failure -j"$(nproc)" "$@"
