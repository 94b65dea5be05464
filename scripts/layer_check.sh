#!/usr/bin/env bash
# Fails when an engine folder includes a header of a folder it may not use, and names each such include.
# The layers: platform <- board <- eval <- search <- control, with tablebases beside eval (on board and
# platform; eval and search may use it, it uses neither).
# With --graph it prints the folder-to-folder include counts instead.
set -euo pipefail
cd "$(dirname "$0")/.."
allowed() {
    case $1 in
        platform) echo "" ;;
        board) echo "platform" ;;
        tablebases) echo "platform board" ;;
        eval) echo "platform board tablebases" ;;
        search) echo "platform board tablebases eval" ;;
        control) echo "platform board tablebases eval search" ;;
    esac
}
pairs=$(git ls-files 'platform/*' 'board/*' 'eval/*' 'tablebases/*' 'search/*' 'control/*' | grep -E '\.(h|cpp)$' |
    while read -r file; do
        sed -n 's/^#include "\([a-z_]*\)\/.*"/\1 &/p' "$file" | while read -r folder include; do
            echo "${file%%/*} $folder $file $include"
        done
    done)
if [ "${1:-}" = "--graph" ]; then
    echo "$pairs" | awk '$1 != $2 { print $1 " -> " $2 }' | sort | uniq -c
    exit 0
fi
bad=0
while read -r from to file include; do
    [ -n "$from" ] && [ "$from" != "$to" ] || continue
    case " $(allowed "$from") " in
        *" $to "*) ;;
        *) echo "$file: $include (a $from file may not use $to)"; bad=$((bad + 1)) ;;
    esac
done <<< "$pairs"
if [ "$bad" -gt 0 ]; then
    echo "layer_check: $bad includes reach a layer above or beside" >&2
    exit 1
fi
echo "layer_check: every include looks down"
