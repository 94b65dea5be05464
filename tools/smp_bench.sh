#!/usr/bin/env bash
# Parallel search speed: time to a fixed depth, nodes and CPU use for 1, 2, 4 and 8 threads.
#
#   tools/smp_bench.sh [-e engine]... [-d depth] [-t "1 2 4 8"] [-r repeats] [-m hash_mb]
#
# Several -e run side by side: each position and thread count on every engine in turn, a table each.
# Positions 5, 6, 7 and 10 of the benchmark set. The default depths (19-20) take 10-40 s each with one
# thread on a quiet machine; -d gives one depth for all positions (smaller for a quick look).
# Every run is a fresh process, so each starts from an empty hash. The thread counts of one repeat run
# side by side in time, so a change of machine load hits all of them alike; give the load (uptime) with
# the figures. CPU busy = process CPU time / (wall time x threads), wall from "go" to "bestmove".
# Speed-up and ratios are against one thread, as geometric means over positions and repeats.
set -euo pipefail

engines=()
depth=""
threads="1 2 4 8"
repeats=1
hash_mb=256
while getopts "e:d:t:r:m:" opt; do
    case $opt in
        e) engines+=("$OPTARG") ;;
        d) depth=$OPTARG ;;
        t) threads=$OPTARG ;;
        r) repeats=$OPTARG ;;
        m) hash_mb=$OPTARG ;;
        *) exit 2 ;;
    esac
done
[ ${#engines[@]} -gt 0 ] || engines=(build/brenlow_x64)
for e in "${!engines[@]}"; do engines[$e]=$(realpath "${engines[$e]}"); done
# The engines write their start logs into the current directory: a scratch one.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

fens=(
    "r4rk1/ppqbbppp/2nppn2/8/4PP2/1NN1B3/PPP1B1PP/R2Q1RK1 w - - 1 11"
    "r2q1rk1/1pp2ppp/p1pbb3/4P3/4NB2/8/PPP2PPP/R2QR1K1 b - - 0 13"
    "r4rk1/3np1bp/pq1p2p1/2pP3n/6P1/2N1Bp2/PPQ1BPP1/R4RK1 w - - 0 16"
    "r3r1k1/2p1np1p/1p2p1pB/p1q1P3/P1P1Q3/3R3P/1P3PP1/5RK1 b - - 2 23"
)
names=(5 6 7 10)
depths=(19 20 19 20)

clock_ticks=$(getconf CLK_TCK)

# run <engine> <threads> <fen> <depth>: prints "wall_ms cpu_ms nodes"
run() {
    local engine=$1 n=$2 fen=$3 d=$4 line nodes=0 t0 t1 pid stat utime stime cpu
    coproc ENGINE { exec "$engine"; }
    pid=$ENGINE_PID
    printf 'setoption name Hash value %s\nsetoption name TitanicCPUsSizings value %s\nposition fen %s\nisready\n' \
        "$hash_mb" "$n" "$fen" >&"${ENGINE[1]}"
    while IFS= read -r line <&"${ENGINE[0]}"; do [ "$line" = readyok ] && break; done
    # CPU used before the search (start-up, hash) is taken off.
    read -r -a stat </proc/$pid/stat
    cpu=$((stat[13] + stat[14]))
    t0=$(date +%s%N)
    printf 'go depth %s\n' "$d" >&"${ENGINE[1]}"
    while IFS= read -r line <&"${ENGINE[0]}"; do
        case "$line" in
            *" nodes "*) nodes=${line#* nodes }; nodes=${nodes%% *} ;;
            bestmove*) break ;;
        esac
    done
    t1=$(date +%s%N)
    read -r -a stat </proc/$pid/stat
    cpu=$((stat[13] + stat[14] - cpu))
    echo quit >&"${ENGINE[1]}"
    wait "$pid" 2>/dev/null || true
    echo "$(((t1 - t0) / 1000000)) $((cpu * 1000 / clock_ticks)) $nodes"
}

echo "hash $hash_mb MB, load: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A wall cpu nodes
for r in $(seq 1 "$repeats"); do
    for i in "${!fens[@]}"; do
        d=${depth:-${depths[$i]}}
        for n in $threads; do
            for e in "${!engines[@]}"; do
                read -r w c k < <(run "${engines[$e]}" "$n" "${fens[$i]}" "$d")
                wall[$e,$r,$i,$n]=$w cpu[$e,$r,$i,$n]=$c nodes[$e,$r,$i,$n]=$k
                awk -v e="${engines[$e]}" -v r="$r" -v p="${names[$i]}" -v d="$d" -v n="$n" -v w="$w" -v c="$c" -v k="$k" 'BEGIN {
                    printf "%s repeat %d position %2s depth %d threads %2d: %8.2f s %12d nodes %6.0f knps cpu busy %.2f\n",
                        e, r, p, d, n, w / 1000, k, w ? k / w : 0, w ? c / (w * n) : 0 }'
            done
        done
    done
done

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
one=${threads%% *}
for e in "${!engines[@]}"; do
    echo "${engines[$e]}"
    echo "threads  speed-up  nps x  cpu busy  nodes x"
    for n in $threads; do
        sw=0 sn=0 sk=0 sc=0 count=0
        for r in $(seq 1 "$repeats"); do
            for i in "${!fens[@]}"; do
                read -r sw sn sk sc count < <(awk -v sw="$sw" -v sn="$sn" -v sk="$sk" -v sc="$sc" -v count="$count" \
                    -v w1="${wall[$e,$r,$i,$one]}" -v k1="${nodes[$e,$r,$i,$one]}" \
                    -v w="${wall[$e,$r,$i,$n]}" -v k="${nodes[$e,$r,$i,$n]}" -v c="${cpu[$e,$r,$i,$n]}" -v n="$n" 'BEGIN {
                        w = w < 1 ? 1 : w; w1 = w1 < 1 ? 1 : w1; k = k < 1 ? 1 : k; k1 = k1 < 1 ? 1 : k1
                        printf "%.12g %.12g %.12g %.12g %d\n", sw + log(w1 / w), sn + log((k / w) / (k1 / w1)),
                            sk + log(k / k1), sc + c / (w * n), count + 1 }')
            done
        done
        awk -v n="$n" -v sw="$sw" -v sn="$sn" -v sk="$sk" -v sc="$sc" -v count="$count" 'BEGIN {
            printf "%7d  %8.2f  %5.2f  %8.2f  %7.2f\n", n, exp(sw / count), exp(sn / count), sc / count, exp(sk / count) }'
    done
done
