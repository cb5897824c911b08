#!/usr/bin/env bash
# Builds the libFuzzer targets of tools/fuzz with clang (libFuzzer, ASan, UBSan)
# and runs one over its seed inputs. Exits non-zero on any finding; the input that
# caused it is left in <build>/<target>/artifacts. The targets are built in
# <build>/tree.
#   scripts/fuzz.sh --build    builds every target, runs none (the test build does this)
#   scripts/fuzz.sh [target]   builds and runs one target (default fuzz_reception)
#   VELKOR_FUZZ_RUNS           a run of that many inputs (CTest's, bounded by work,
#                              not by the machine's speed); else
#   VELKOR_FUZZ_SECONDS        a run of that long (default 60)
#   VELKOR_FUZZ_PREBUILT=1     run what --build made; a missing target fails
# tools/fuzz/<target>.lsan.supp, when there, names leaks of system libraries.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-fuzz_reception}
build=${VELKOR_FUZZ_BUILD:-$root/build/fuzz}

build_targets() {
  mkdir -p "$build"
  . "$root/scripts/compiler-cache.sh"
  # A tree configured from tools/fuzz itself, as it once was, is started afresh.
  if [ -f "$build/tree/CMakeCache.txt" ] &&
     ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$build/tree/CMakeCache.txt"; then
    rm -rf "$build/tree"
  fi
  cmake -S "$root" -B "$build/tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELKOR_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
  cmake --build "$build/tree" --target "$@"
}

if [ "$target" = --build ]; then
  build_targets all
  exit 0
fi
if [ "${VELKOR_FUZZ_PREBUILT:-}" = 1 ]; then
  if [ ! -x "$build/tree/$target" ]; then
    echo "fuzz.sh: $build/tree/$target is not built: scripts/test.sh builds it" \
         "(or VELKOR_FUZZ_BUILD=$build scripts/fuzz.sh --build)" >&2
    exit 1
  fi
else
  build_targets "$target"
fi
tree=$build/$target
# A bounded count of runs starts from the seeds alone with a fixed seed: the same
# inputs each time, however fast the machine. A timed run grows its corpus.
if [ -n "${VELKOR_FUZZ_RUNS:-}" ]; then
  bound=(-runs="$VELKOR_FUZZ_RUNS" -seed=1)
  rm -rf "$tree/corpus"
else
  bound=(-max_total_time="${VELKOR_FUZZ_SECONDS:-60}")
fi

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
"$build/tree/$target" "${bound[@]}" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$tree/artifacts/" "$tree/corpus" "$seeds"
