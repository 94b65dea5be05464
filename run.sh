#!/usr/bin/env bash
# Builds one engine (no tests) and starts it in the current directory, where it writes its log
# <program>.txt; then type UCI commands ("uci", "isready", "quit"). Build messages go to standard error.
#   ./run.sh [brenlow_x64a | brenlow_x64 | brenlow_x32a | brenlow_x32]    (default brenlow_x64a)
# A 32-bit program falls back to its 64-bit twin where the 32-bit toolchain cannot be had.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
program=${1:-brenlow_x64a}
case $program in
    brenlow_x64a | brenlow_x64) deps=engine ;;
    brenlow_x32a | brenlow_x32) deps=engine32 ;;
    *) echo "run.sh: unknown program '$program' (brenlow_x64a, brenlow_x64, brenlow_x32a or brenlow_x32)" >&2; exit 1 ;;
esac

rc=0
why=$("$root/scripts/deps.sh" "$deps") || rc=$?
case $rc in
    0) ;;
    2)
        program=${program/_x32/_x64}
        echo "run.sh: 32-bit programs skipped: $why; starting $program instead" >&2
        ;;
    *) exit 1 ;;
esac

dir=$root/build-run
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBRENLOW_TESTS=OFF >/dev/null
echo "run.sh: building $dir/$program" >&2
if ! log=$(cmake --build "$dir" -j "$(nproc)" --target "$program" 2>&1); then
    printf '%s\n' "$log" >&2
    exit 1
fi
exec "$dir/$program"
