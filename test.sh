#!/usr/bin/env bash
# Builds everything and runs every test: unit tests on the 64-bit builds, process dialogues on all four programs.
# Needs cmake, g++, make, GoogleTest and g++-multilib (installed by scripts/deps.sh when run as root).
# With --sanitize: the 64-bit programs and tests under AddressSanitizer and UndefinedBehaviorSanitizer.
# With --threads: the threaded dialogues of the 64-bit programs and the concurrent total-base readers
# under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = "--threads" ]; then
    scripts/deps.sh tests64
    cmake -S . -B build-threads -DCMAKE_BUILD_TYPE=Release -DBRENLOW_TSAN=ON >/dev/null
    cmake --build build-threads -j "$(nproc)" --target process_brenlow_x64a process_brenlow_x64 unit_brenlow_x64
    cd build-threads
    export TSAN_OPTIONS="halt_on_error=1 exitcode=66 suppressions=$PWD/../tests/tsan.supp"
    ctest --output-on-failure -j "$(nproc)" --timeout 1800 -R 'ThreadStress|MateSuite.SingleThread|CommandLoop|TripleCache|TotalCacheConcurrency'
    exit
fi
if [ "${1:-}" = "--sanitize" ]; then
    scripts/deps.sh tests64
    scripts/build.sh build-sanitize -DBRENLOW_SANITIZE=ON
    cd build-sanitize
else
    scripts/deps.sh all
    scripts/build.sh build
    cd build
fi
ctest --output-on-failure -j "$(nproc)" --timeout 1800
