#!/usr/bin/env bash
# Times opening a folder of 100,000 files and 2,000 subfolders in the main window beside
# "ls -1" of the same folder, in the same locale, and prints the ratio of the medians.
# Usage: bash bench/browse/compare_with_ls.sh [build folder] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
runs="${2:-7}"
bench="$build/bin/browse_open_folder_bench"
export TARNWICK_BENCH_FOLDER="${TARNWICK_BENCH_FOLDER:-/tmp/tarnwick-bench-browse/big}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

if [ ! -x "$bench" ]; then
    cmake --build "$build" --target browse_open_folder_bench
fi

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The benchmark makes the folder on its first run, so it goes first.
window_ms=$("$bench" --benchmark_filter=BM_OpenFolder --benchmark_repetitions="$runs" \
    --benchmark_report_aggregates_only=true 2>/dev/null |
    awk '/BM_OpenFolder.*_median/ { print $2 }')
memory=$("$bench" --benchmark_filter=BM_OpenFolder --benchmark_min_time=0.01 2>/dev/null |
    grep -o 'max_rss_MiB=[0-9.]*' | head -n 1)

ls_ms=$(for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    ls -1 "$TARNWICK_BENCH_FOLDER" > /dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
done | median)

echo "locale:        LANG=${LANG:-} LC_ALL=${LC_ALL:-} LC_COLLATE=${LC_COLLATE:-}"
echo "folder:        $TARNWICK_BENCH_FOLDER ($(ls -1 "$TARNWICK_BENCH_FOLDER" | wc -l) names)"
echo "open in window: ${window_ms} ms (median of $runs)  $memory"
echo "ls -1:          ${ls_ms} ms (median of $runs)"
awk -v w="$window_ms" -v l="$ls_ms" 'BEGIN { printf "ratio:          %.2f (aim: at most 5)\n", w / (l > 0 ? l : 1) }'
