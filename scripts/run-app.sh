#!/usr/bin/env bash
# Installs what is missing, builds the optimised app into build/ and starts it.
# Arguments are passed to the app (for example: --screen 375x667).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVF_BUILD_TESTS=OFF >/dev/null
cmake --build build --target videofilters
exec build/bin/videofilters "$@"
