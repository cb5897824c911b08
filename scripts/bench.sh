#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them all, or those named
# (scripts/bench.sh decode).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"
build=$("$root/scripts/configure-release.sh")
# The tree holds the tests too (scripts/release-test.sh): only what the
# benchmarks run is built here.
cmake --build "$build" --target benchmarks
export QT_QPA_PLATFORM=offscreen
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  # Each benchmark's automoc folder shares its name's prefix: only programs count.
  for exe in "$build"/bench/bench_*; do
    if [ -f "$exe" ] && [ -x "$exe" ]; then names+=("$(basename "$exe")"); fi
  done
fi
for name in "${names[@]}"; do
  echo "== ${name#bench_}"
  "$root/scripts/loopback-only.sh" "$build/bench/bench_${name#bench_}"
done
