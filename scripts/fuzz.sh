#!/usr/bin/env bash
# Builds the reception fuzz target with clang (libFuzzer, ASan, UBSan) and runs
# it over the seed frames for a bounded time. Exits non-zero on any finding;
# the input that caused it is left in build/fuzz/artifacts.
#   VELKOR_FUZZ_SECONDS  run time (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELKOR_FUZZ_BUILD:-$root/build/fuzz}
seconds=${VELKOR_FUZZ_SECONDS:-60}

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root/tools/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
cmake --build "$build"

# The seed corpus is written from the hex lines of seeds.txt, one file each.
seeds=$build/seeds
rm -rf "$seeds" && mkdir -p "$seeds" "$build/corpus" "$build/artifacts"
python3 - "$root/tools/fuzz/seeds.txt" "$seeds" <<'PY'
import pathlib, sys
lines = [l for l in open(sys.argv[1]) if l.strip() and not l.startswith('#')]
for i, line in enumerate(lines, 1):
    pathlib.Path(sys.argv[2], f'seed{i}').write_bytes(bytes.fromhex(''.join(line.split())))
PY

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$build/fuzz_reception" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$build/artifacts/" "$build/corpus" "$seeds"
