#!/usr/bin/env bash
# Times the index page of a folder of 100,000 files, made as the program makes it (the
# folder listed and sorted in the locale's order, each file looked up, the page built,
# encoded and written), against Debian's `tree -H`, which writes a comparable HTML
# listing with dates and sizes; the two run in turns. Prints the ratio of the medians
# beside its aim (below 1.0: Tarnwick is faster).
#
#   bench/page/compare_with_tree.sh            (BUILD=folder RUNS=n FILES=n FOLDER=path)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD:-$root/build}"
runs="${RUNS:-7}"
files="${FILES:-100000}"
folder="${FOLDER:-/tmp/tarnwick-bench-page-$files}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target bench_index_page >/dev/null
bench="$build/bin/bench_index_page"
command -v tree >/dev/null || { echo "tree is not installed" >&2; exit 1; }

"$bench" --folder="$folder" --files="$files" --make-folder-only

# median, time_run, ratio
source "$root/bench/support/timing.sh"

# One warm-up run each, so both read the folder from a warm cache.
"$bench" --folder="$folder" --files="$files" --write-page-once="$out/tarnwick.htm"
(cd "$folder" && tree -H . -L 1 -D -s --noreport -o "$out/tree.htm")

tarnwick_times=() tree_times=() pair_ratios=()
for ((i = 0; i < runs; i++)); do
    tarnwick_times+=("$(time_run "$bench" --folder="$folder" --files="$files" \
        --write-page-once="$out/tarnwick.htm")")
    tree_times+=("$(cd "$folder" && time_run tree -H . -L 1 -D -s --noreport -o "$out/tree.htm")")
    pair_ratios+=("$(ratio "${tarnwick_times[i]}" "${tree_times[i]}")")
done
tarnwick_median=$(printf '%s\n' "${tarnwick_times[@]}" | median)
tree_median=$(printf '%s\n' "${tree_times[@]}" | median)

echo "Google Benchmark, $runs repetitions:"
"$bench" --folder="$folder" --files="$files" --benchmark_repetitions="$runs" \
    --benchmark_report_aggregates_only=true --benchmark_filter='BM_FolderPageWritten|BM_BuildIndexPage' |
    grep -E 'median|Benchmark|---' || true

printf 'whole runs over %s files, median of %s:\n' "$files" "$runs"
printf '  tarnwick page  %.3f s  (%s bytes)\n' "$tarnwick_median" "$(stat -c %s "$out/tarnwick.htm")"
printf '  tree -H        %.3f s  (%s bytes)\n' "$tree_median" "$(stat -c %s "$out/tree.htm")"
awk -v a="$tarnwick_median" -v b="$tree_median" \
    'BEGIN { printf "ratio tarnwick / tree: %.2f  aim: at most 0.5\n", a / b }'
printf '  (median of the %s ratios of runs made in turn: %.2f; lowest %.2f, highest %.2f)\n' "$runs" \
    "$(printf '%s\n' "${pair_ratios[@]}" | median)" \
    "$(printf '%s\n' "${pair_ratios[@]}" | sort -g | head -n 1)" \
    "$(printf '%s\n' "${pair_ratios[@]}" | sort -g | tail -n 1)"
