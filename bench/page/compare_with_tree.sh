#!/usr/bin/env bash
# Times the index page of a folder of 100,000 files, made as the program makes it (the
# folder listed and sorted in the locale's order, each file looked up, the page built,
# encoded and written), against Debian's `tree -H`, which writes a comparable HTML
# listing with dates and sizes; the two run in turns. Prints the ratios of the medians,
# wall and CPU time, beside the aim (below 1.0: Tarnwick is faster), and the floor that no
# aim can lie below: `find` listing the folder and looking every name up, and no more.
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
[[ -x /usr/bin/time ]] || { echo "GNU time (/usr/bin/time) is not installed" >&2; exit 1; }

"$bench" --folder="$folder" --files="$files" --make-folder-only

# median, time_run, ratio
source "$root/bench/support/timing.sh"

# One warm-up run each, so both read the folder from a warm cache.
"$bench" --folder="$folder" --files="$files" --write-page-once="$out/tarnwick.htm"
(cd "$folder" && tree -H . -L 1 -D -s --noreport -o "$out/tree.htm")

# Runs a command and appends "wall cpu" (seconds; CPU is user + system, which load on a
# shared machine changes little) to the file $1.
measure() {
    local record="$1"
    shift
    /usr/bin/time -f '%e %U %S' -o "$out/time" "$@" >/dev/null
    awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$out/time" >>"$record"
}
median_of() { awk -v c="$2" '{ print $c }' "$1" | median; }
for ((i = 0; i < runs; i++)); do
    # The order turns with every run, so neither always runs second.
    if ((i % 2 == 0)); then
        measure "$out/tarnwick.runs" "$bench" --folder="$folder" --files="$files" \
            --write-page-once="$out/tarnwick.htm"
        (cd "$folder" && measure "$out/tree.runs" tree -H . -L 1 -D -s --noreport -o "$out/tree.htm")
    else
        (cd "$folder" && measure "$out/tree.runs" tree -H . -L 1 -D -s --noreport -o "$out/tree.htm")
        measure "$out/tarnwick.runs" "$bench" --folder="$folder" --files="$files" \
            --write-page-once="$out/tarnwick.htm"
    fi
    # The floor: the folder listed and every name looked up, nothing else.
    measure "$out/floor.runs" find "$folder" -printf '%s %T@\n'
done

echo "Google Benchmark, $runs repetitions:"
"$bench" --folder="$folder" --files="$files" --benchmark_repetitions="$runs" \
    --benchmark_report_aggregates_only=true --benchmark_filter='BM_FolderPageWritten|BM_BuildIndexPage' |
    grep -E 'median|Benchmark|---' || true

printf 'whole runs over %s files, %s cores, load average %s, median of %s:\n' "$files" "$(nproc)" \
    "$(cut -d' ' -f1-3 /proc/loadavg)" "$runs"
show() {
    printf '  %-20s %.3f s  (CPU %.3f s)  %s\n' "$1" "$(median_of "$2" 1)" "$(median_of "$2" 2)" "$3"
}
show "tarnwick page" "$out/tarnwick.runs" "($(stat -c %s "$out/tarnwick.htm") bytes)"
show "tree -H" "$out/tree.runs" "($(stat -c %s "$out/tree.htm") bytes)"
show "floor: find -printf" "$out/floor.runs" ""
ratio_of() {
    awk -v label="$1" -v a="$(median_of "$2" "$4")" -v b="$(median_of "$3" "$4")" -v aim="$5" \
        'BEGIN { printf "%-44s %.2f%s\n", label, a / b, aim == "" ? "" : "   (aim " aim ")" }'
}
ratio_of "ratio tarnwick / tree, wall" "$out/tarnwick.runs" "$out/tree.runs" 1 "<= 0.4"
ratio_of "ratio tarnwick / tree, CPU" "$out/tarnwick.runs" "$out/tree.runs" 2 ""
ratio_of "floor / tree, wall (no aim can lie below)" "$out/floor.runs" "$out/tree.runs" 1 ""
ratio_of "floor / tree, CPU" "$out/floor.runs" "$out/tree.runs" 2 ""
