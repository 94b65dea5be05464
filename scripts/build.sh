#!/usr/bin/env bash
# Configures and builds everything into the given directory (default build/); extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBRENLOW_TESTS=ON "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
