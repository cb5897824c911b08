#!/usr/bin/env bash
# Builds one libFuzzer target of tools/fuzz with clang (libFuzzer, ASan, UBSan)
# and runs it over its seed inputs for a bounded time. Exits non-zero on any
# finding; the input that caused it is left in <build>/<target>/artifacts.
#   scripts/fuzz.sh [target]   target defaults to fuzz_reception
#   VELKOR_FUZZ_SECONDS        run time (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-fuzz_reception}
build=${VELKOR_FUZZ_BUILD:-$root/build/fuzz}
seconds=${VELKOR_FUZZ_SECONDS:-60}

# Each target has a build tree of its own, so CTest may run several targets at once.
tree=$build/$target
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root/tools/fuzz" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
cmake --build "$tree" --target "$target"

# The seed corpus is written from the hex lines of seeds/<target>.txt, one file each.
seeds=$tree/seeds
rm -rf "$seeds" && mkdir -p "$seeds" "$tree/corpus" "$tree/artifacts"
if [ -f "$root/tools/fuzz/seeds/$target.txt" ]; then
python3 - "$root/tools/fuzz/seeds/$target.txt" "$seeds" <<'PY'
import pathlib, sys
lines = [l for l in open(sys.argv[1]) if l.strip() and not l.startswith('#')]
for i, line in enumerate(lines, 1):
    pathlib.Path(sys.argv[2], f'seed{i}').write_bytes(bytes.fromhex(''.join(line.split())))
PY
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$tree/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$tree/artifacts/" "$tree/corpus" "$seeds"
