#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them all, or those named
# (scripts/bench.sh decode).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release

"$root/scripts/install-deps.sh"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_BENCH=ON -DVELKOR_TESTS=OFF "${launcher[@]}"
cmake --build "$build"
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
  "$build/bench/bench_${name#bench_}"
done
