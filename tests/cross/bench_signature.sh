#!/usr/bin/env bash
# The single-thread benchmark node count is the engine's fingerprint: every program must give the same.
set -euo pipefail
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
first=""
for engine in "$@"; do
    # "quit" is sent only after the totals: a waiting line would halt the searches.
    coproc ENGINE { "$engine"; }
    printf 'setoption name TitanicMode value false\nbenchmark go depth 7\n' >&"${ENGINE[1]}"
    total=""
    while IFS= read -r -t 300 line <&"${ENGINE[0]}"; do
        case "$line" in
            "Total Nodes: "*) total=${line#Total Nodes: }; total=${total%% *} ;;
            "Total NPS: "*) break ;;
        esac
    done
    echo quit >&"${ENGINE[1]}"
    wait "$ENGINE_PID" || true
    echo "$(basename "$engine"): $total"
    [ -n "$total" ] || { echo "no benchmark total from $engine"; exit 1; }
    [ -z "$first" ] && first=$total
    [ "$total" = "$first" ] || { echo "node counts differ"; exit 1; }
done
