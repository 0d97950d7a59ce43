#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UBSan into build-tests/
# and runs every test through CTest, headless. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/deps.sh
# A compiler cache, when the machine has one, makes a rebuild of a fresh clone quick.
launcher=()
if command -v ccache >/dev/null; then
  # Paths inside the clone are hashed relative to it, so any clone's build shares the cache.
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVF_SANITIZE=ON -DVF_WERROR=ON -DVF_BUILD_TESTS=ON "${launcher[@]}" >/dev/null
cmake --build build-tests
# The player's sound is tested against a real sound server (a null sink).
bash scripts/sound_server.sh "$PWD/build-tests/test-home/runtime"
cd build-tests
ctest --output-on-failure -j "$(nproc)" "$@"
