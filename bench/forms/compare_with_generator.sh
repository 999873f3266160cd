#!/usr/bin/env bash
# Times the preview dialog making the page of a folder of 100,000 files (from being shown
# until its memo holds the whole page, editable) beside the generator alone on the same
# folder, and sets the preview's peak memory beside the page's size; prints both ratios
# of the medians beside their aims. The repetitions of the two run in random order, so a
# busy machine weighs on both alike. The folder is made once under /tmp and reused.
#
#   bench/forms/compare_with_generator.sh      (BUILD=folder RUNS=n FILES=n FOLDER=path)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD:-$root/build}"
runs="${RUNS:-7}"
files="${FILES:-100000}"
folder="${FOLDER:-/tmp/tarnwick-bench-forms-$files}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target forms_bench_preview >/dev/null
bench="$build/bin/forms_bench_preview"

results=$("$bench" --folder="$folder" --files="$files" \
    --benchmark_filter='BM_GeneratorAlone|BM_PreviewComplete' \
    --benchmark_repetitions="$runs" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true 2>/dev/null)
echo "Google Benchmark, $runs repetitions of each, interleaved:"
grep -E 'median|Benchmark|---' <<<"$results" || true

# The median line's field: $2 wall time, $4 CPU time, or the value of a counter.
median_of() {
    awk -v name="$1/real_time_median" -v field="$2" '$1 == name {
        if (field ~ /^[0-9]+$/) { print $field; exit }
        for (i = 1; i <= NF; i++) if (index($i, field "=") == 1) { print substr($i, length(field) + 2); exit }
    }' <<<"$results"
}
generator_ms=$(median_of BM_GeneratorAlone 2)
generator_cpu_ms=$(median_of BM_GeneratorAlone 4)
preview_ms=$(median_of BM_PreviewComplete 2)
preview_cpu_ms=$(median_of BM_PreviewComplete 4)
page_mb=$(median_of BM_GeneratorAlone page_MB)
peak_mb=$(median_of BM_PreviewComplete peak_growth_MB)

printf 'folder of %s files, page of %s MB, median of %s:\n' "$files" "$page_mb" "$runs"
printf '  generator alone      %s ms  (CPU %s ms)\n' "$generator_ms" "$generator_cpu_ms"
printf '  preview complete     %s ms  (CPU %s ms)\n' "$preview_ms" "$preview_cpu_ms"
printf '  preview peak memory  %s MB above the process before\n' "$peak_mb"
awk -v p="$preview_ms" -v g="$generator_ms" -v pc="$preview_cpu_ms" -v gc="$generator_cpu_ms" \
    'BEGIN { printf "ratio preview / generator:     %.2f (CPU %.2f)  aim: at most 2\n", p / g, pc / gc }'
awk -v m="$peak_mb" -v b="$page_mb" \
    'BEGIN { printf "ratio peak memory / page size: %.2f  aim: at most 4\n", m / b }'
