#!/usr/bin/env bash
# Builds everything and runs every test: unit tests on the 64-bit builds, process dialogues on all four programs.
# With --sanitize: the 64-bit programs and tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = "--sanitize" ]; then
    scripts/build.sh build-sanitize -DBRENLOW_SANITIZE=ON
    cd build-sanitize
else
    scripts/build.sh build
    cd build
fi
ctest --output-on-failure -j "$(nproc)" --timeout 600
