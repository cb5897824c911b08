#!/usr/bin/env bash
# Builds one libFuzzer target of tools/fuzz with clang (libFuzzer, ASan, UBSan)
# and runs it over its seed inputs for a bounded time. Exits non-zero on any
# finding; the input that caused it is left in <build>/<target>/artifacts.
# The targets are built in <build>/tree.
#   scripts/fuzz.sh [target]   target defaults to fuzz_reception
#   VELKOR_FUZZ_SECONDS        run time (default 60)
# tools/fuzz/<target>.lsan.supp, when there, names leaks of system libraries.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-fuzz_reception}
build=${VELKOR_FUZZ_BUILD:-$root/build/fuzz}
seconds=${VELKOR_FUZZ_SECONDS:-60}

# All targets share one build tree, so the library that several of them link is
# compiled once; CTest runs targets side by side, so building takes turns.
tree=$build/$target
mkdir -p "$build" "$tree"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
(
  flock 9
  cmake -S "$root/tools/fuzz" -B "$build/tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
  cmake --build "$build/tree" --target "$target"
) 9>"$build/.build-lock"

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
# A target whose inputs reach a known leak inside a system library names it in
# <target>.lsan.supp; the library is built without frame pointers, so its stacks
# are unwound in full to reach the named function.
suppressions=$root/tools/fuzz/$target.lsan.supp
if [ -f "$suppressions" ]; then
  ASAN_OPTIONS+=:fast_unwind_on_malloc=0
  export LSAN_OPTIONS=suppressions=$suppressions:print_suppressions=0
fi
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$build/tree/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$tree/artifacts/" "$tree/corpus" "$seeds"
