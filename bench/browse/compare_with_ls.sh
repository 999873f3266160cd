#!/usr/bin/env bash
# Times opening a folder of 100,000 files and 2,000 subfolders in the real main window
# (both lists listed and sorted, both name lists filled and shown) beside "ls -1" of the
# same folder, in the same locale; the two run in turns, RUNS pairs. Prints the ratio of
# the medians beside its aim (below 1.0: the window is faster).
#
#   bench/browse/compare_with_ls.sh [build folder] [runs]   (TARNWICK_BENCH_FOLDER=path)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
runs="${2:-7}"
bench="$build/bin/browse_open_folder_bench"
export TARNWICK_BENCH_FOLDER="${TARNWICK_BENCH_FOLDER:-/tmp/tarnwick-bench-browse/big}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target browse_open_folder_bench >/dev/null

# median, ratio
source "$root/bench/support/timing.sh"

# One opening in a process of its own: its milliseconds, and the counters after them.
open_once() {
    "$bench" --benchmark_filter='^BM_OpenFolder' --benchmark_min_time=0.01 2>/dev/null |
        awk '$1 == "BM_OpenFolder/real_time" { print $2, $6, $7; exit }'
}
ls_once() {
    local start end
    start=$(date +%s%N)
    ls -1 "$TARNWICK_BENCH_FOLDER" >/dev/null
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.1f\n", ns / 1e6 }'
}

# The benchmark makes the folder on its first run; that run and one of ls warm the cache.
open_once >/dev/null
ls_once >/dev/null

window_times=() ls_times=() pair_ratios=() memory=""
for ((i = 0; i < runs; i++)); do
    read -r ms counters < <(open_once)
    window_times+=("$ms")
    memory="$counters"
    ls_times+=("$(ls_once)")
    pair_ratios+=("$(ratio "${window_times[i]}" "${ls_times[i]}")")
done
window_ms=$(printf '%s\n' "${window_times[@]}" | median)
ls_ms=$(printf '%s\n' "${ls_times[@]}" | median)

echo "locale:          LANG=${LANG:-} LC_ALL=${LC_ALL:-} LC_COLLATE=${LC_COLLATE:-}"
echo "folder:          $TARNWICK_BENCH_FOLDER ($(ls -1 "$TARNWICK_BENCH_FOLDER" | wc -l) names)"
echo "open in window:  ${window_ms} ms (median of $runs: ${window_times[*]})  $memory"
echo "ls -1:           ${ls_ms} ms (median of $runs: ${ls_times[*]})"
awk -v w="$window_ms" -v l="$ls_ms" \
    'BEGIN { printf "ratio window / ls: %.2f  aim: at most 2\n", w / (l > 0 ? l : 1) }'
printf '  (median of the %s ratios of runs made in turn: %.2f; lowest %.2f, highest %.2f)\n' "$runs" \
    "$(printf '%s\n' "${pair_ratios[@]}" | median)" \
    "$(printf '%s\n' "${pair_ratios[@]}" | sort -g | head -n 1)" \
    "$(printf '%s\n' "${pair_ratios[@]}" | sort -g | tail -n 1)"
