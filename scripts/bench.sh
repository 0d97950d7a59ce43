#!/usr/bin/env bash
# Builds an optimised tree with the benchmarks into build-bench/ and runs them all.
# Each benchmark prints its own figures and the ratio against the reference measured in the same run.
# Pass a benchmark program's name to run only that one (e.g. scripts/bench.sh bench_filters).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/deps.sh
# A compiler cache, when the machine has one, shared by every clone of the tree (as in test.sh).
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVF_BUILD_TESTS=OFF \
      -DVF_BUILD_BENCHMARKS=ON "${launcher[@]}" >/dev/null
cmake --build build-bench
export QT_QPA_PLATFORM=offscreen
for b in build-bench/benchmarks/*; do
  [ -x "$b" ] || continue
  if [ $# -gt 0 ] && [[ " $* " != *" $(basename "$b") "* ]]; then continue; fi
  echo "== $(basename "$b")"
  "$b"
done
