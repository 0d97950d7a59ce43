#!/usr/bin/env bash
# Fuzzes the parsers of outside input with libFuzzer (clang, ASan + UBSan), one target after
# the other at low priority.
#
#   scripts/fuzz.sh [TARGET|all] [SECONDS] [libFuzzer options...]
#
# TARGET is one of fuzz_gif, fuzz_curves, fuzz_plist, fuzz_movie, fuzz_rating, fuzz_handoff (default: all,
# in turn);
# SECONDS how long each runs (default 60). The seeds in fuzz/corpus/<target>/ are read, new
# inputs go to build-fuzz/corpus-<target>/ and crashes to build-fuzz/artifacts/<target>/
# (outside git). Exits non-zero when a target found a crash, leak, timeout or memory blow-up.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

targets=(fuzz_gif fuzz_curves fuzz_plist fuzz_movie fuzz_rating fuzz_handoff)
target=${1:-all}
seconds=${2:-60}
shift $(( $# < 2 ? $# : 2 ))
if [ "$target" != all ] && [[ ! " ${targets[*]} " =~ " $target " ]]; then
  echo "unknown target '$target' (one of: ${targets[*]}, all)" >&2
  exit 2
fi
[ "$target" = all ] && run=("${targets[@]}") || run=("$target")

# Fuzzing runs outside CI, so its compiler is installed here rather than in packages.txt.
if ! command -v clang++ >/dev/null || ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q 'install ok installed'; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev >/dev/null
fi
bash scripts/deps.sh

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
if [ ! -f build-fuzz/CMakeCache.txt ]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
        -DVF_FUZZ=ON -DVF_BUILD_TESTS=OFF -DVF_BUILD_BENCHMARKS=OFF >/dev/null
fi
nice cmake --build build-fuzz --target "${run[@]}" -j2

# Longest input each target tries: a curves file is tiny, a movie needs room for a few frames.
max_len() {
  case $1 in
    fuzz_curves) echo 4096 ;;
    fuzz_plist) echo 65536 ;;
    fuzz_gif) echo 65536 ;;
    fuzz_movie) echo 262144 ;;
    fuzz_rating) echo 70000 ;;  # a little over the reply's 64 KB limit
    fuzz_handoff) echo 16384 ;;  # a few messages past the longest path
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/cmake/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

failed=()
for t in "${run[@]}"; do
  mkdir -p "build-fuzz/corpus-$t" "build-fuzz/artifacts/$t"
  echo "== $t for ${seconds}s"
  if ! nice -n 19 "build-fuzz/fuzz/$t" "build-fuzz/corpus-$t" "fuzz/corpus/$t" \
        -max_total_time="$seconds" -max_len="$(max_len "$t")" -rss_limit_mb=2048 -timeout=10 \
        -artifact_prefix="build-fuzz/artifacts/$t/" -print_final_stats=1 "$@"; then
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "findings in: ${failed[*]} (see build-fuzz/artifacts/)" >&2
  exit 1
fi
