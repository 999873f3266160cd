#!/usr/bin/env bash
# Times the window program coming up in a folder of 100,000 files and 2,000 subfolders
# beside "ls -1" of the same folder, both from outside as a user sees them: from the
# start of the process until the main window is mapped on the display (both name lists
# are filled before it is shown), and until ls has written every name. The two run in
# turns, RUNS pairs, on an Xvfb display this script starts (no window manager, so the
# main window's map is seen at once) and stops by its process id. Prints the ratio of the
# medians beside its aim (below 1.0: the window is faster), and beside it the floor: the
# window coming up in an empty folder, what starting a Qt program and its window costs
# before any name is listed. Then the folder opened by a double-click in a running
# window, in process (Google Benchmark).
#
#   bench/browse/compare_with_ls.sh [build folder] [runs]   (TARNWICK_BENCH_FOLDER=path)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
runs="${2:-7}"
bench="$build/bin/browse_open_folder_bench"
export TARNWICK_BENCH_FOLDER="${TARNWICK_BENCH_FOLDER:-/tmp/tarnwick-bench-browse/big}"
folder="$TARNWICK_BENCH_FOLDER"

if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target browse_open_folder_bench window_up tarnwick >/dev/null
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }

# median, ratio
source "$root/bench/support/timing.sh"

out="$(mktemp -d)"
xvfb=
cleanup() {
    if [[ -n "$xvfb" ]]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
    rm -rf "$out"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 300); do [[ -s "$out/display" ]] && break; sleep 0.1; done
[[ -s "$out/display" ]] || { echo "Xvfb did not start" >&2; exit 1; }
display=":$(cat "$out/display")"
# The program's settings and runtime files stay in the script's own folder.
mkdir -m 0700 "$out/config" "$out/runtime" "$out/empty"

# One opening in a process of its own, in process: its milliseconds and counters.
open_once() {
    QT_QPA_PLATFORM=offscreen "$bench" --benchmark_filter='^BM_OpenFolder' --benchmark_min_time=0.01 2>/dev/null |
        awk '$1 == "BM_OpenFolder/real_time" { print $2, $6, $7; exit }'
}
# The window program started in the folder $1, until its main window (whose title
# names the folder) is up.
window_once() {
    DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$out/config" \
        XDG_RUNTIME_DIR="$out/runtime" "$build/bin/window_up" --title "$1" "$build/bin/tarnwick" "$1"
}
ls_once() { "$build/bin/window_up" ls -1 "$folder"; }

# The benchmark makes the folder on its first run; that run, one window and one ls warm
# the cache.
open_once >/dev/null
window_once "$folder" >/dev/null
ls_once >/dev/null

for ((i = 0; i < runs; i++)); do
    # The order turns with every pair, so neither always runs second.
    if ((i % 2 == 0)); then
        window_once "$folder" >>"$out/window"
        ls_once >>"$out/ls"
    else
        ls_once >>"$out/ls"
        window_once "$folder" >>"$out/window"
    fi
    window_once "$out/empty" >>"$out/empty.runs"
done
# The median of column $2 of the file $1, and the column itself.
median_of() { awk -v c="$2" '{ print $c }' "$1" | median; }
column_of() { awk -v c="$2" '{ printf "%s ", $c }' "$1"; }
show() {
    printf '%-18s %8.1f ms, CPU %7.1f ms   (runs: %s)\n' "$1" "$(median_of "$2" 1)" \
        "$(median_of "$2" 2)" "$(column_of "$2" 1)"
}
# "label: a / b" for column $4 of the files $2 and $3, with the aim $5.
print_ratio() {
    awk -v label="$1" -v a="$(median_of "$2" "$4")" -v b="$(median_of "$3" "$4")" -v aim="$5" \
        'BEGIN { printf "%-48s %.2f%s\n", label, a / (b > 0 ? b : 1), aim == "" ? "" : "   (aim " aim ")" }'
}

echo "locale: LANG=${LANG:-} LC_ALL=${LC_ALL:-} LC_COLLATE=${LC_COLLATE:-}"
echo "folder: $folder ($(ls -1 "$folder" | wc -l) names); $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); median of $runs:"
show "window up" "$out/window"
show "ls -1" "$out/ls"
show "window up, empty" "$out/empty.runs"
print_ratio "window / ls, wall" "$out/window" "$out/ls" 1 "<= 2"
print_ratio "window / ls, CPU" "$out/window" "$out/ls" 2 ""
print_ratio "floor: empty folder's window / ls, wall" "$out/empty.runs" "$out/ls" 1 ""
print_ratio "floor: empty folder's window / ls, CPU" "$out/empty.runs" "$out/ls" 2 ""

read -r ms counters < <(open_once)
echo "opened by a double-click in the running window (in process): ${ms} ms  $counters"
