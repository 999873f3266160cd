#!/usr/bin/env bash
# Times `tarnwick-index -r` over a tree of 200,000 files in 2,000 folders against
# Debian's `tree -H . -h -D -o FILE`, which writes one HTML listing of the same tree with
# dates and sizes, and prints the ratio of the medians (below 1.0: tarnwick-index is
# faster). The tree is made once under /tmp and reused.
#
# Two ways, each timed RUNS times beside tree:
# - new pages: the pages and pictures of the run before are removed (untimed) first, so
#   every run writes 2,001 pages and their pictures afresh, as a first indexing does;
# - pages replaced: each run replaces the pages and pictures of the run before, as a
#   re-indexing from cron does. Each replaced file frees the old one's blocks, which the
#   file system pays for (writeback on rename, discard on a disk mounted with it).
#
#   bench/cli/compare_with_tree.sh      (BUILD=folder RUNS=n JOBS=n TREE=path INDEX=program)
#
# INDEX times another tarnwick-index (an older build kept with its pictures beside it)
# instead of the build's, so two versions can be compared on the same machine and tree.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD:-$root/build}"
runs="${RUNS:-5}"
jobs="${JOBS:-}"
top_folders=20         # 20 folders, each with 99 subfolders: 2,000 folders
sub_folders=99
files_per_folder=100   # in each of the 2,000 folders: 200,000 files
tree_root="${TREE:-/tmp/tarnwick-bench-cli-tree}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

if [[ -n "${INDEX:-}" ]]; then
    index="$INDEX"
else
    if [[ ! -f "$build/build.ninja" ]]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$build" --target tarnwick-index >/dev/null
    index="$build/bin/tarnwick-index"
fi
command -v tree >/dev/null || { echo "tree is not installed" >&2; exit 1; }

# Files of varied sizes (sparse) and dates, so both tools show real values.
make_tree() {
    local folder names i j k
    rm -rf "$tree_root.new"
    mkdir -p "$tree_root.new"
    for ((i = 0; i < top_folders; i++)); do
        for ((j = -1; j < sub_folders; j++)); do
            folder="$tree_root.new/part $i"
            ((j >= 0)) && folder="$folder/section $j"
            mkdir -p "$folder"
            names=()
            for ((k = 0; k < files_per_folder; k++)); do names+=("$folder/file $k.dat"); done
            touch -d "2021-0$((i % 9 + 1))-1$((j % 9 + 1)) 12:00" "${names[@]}"
            truncate -s "$(((i * 7919 + j * 104729) % 3000000))" "${names[@]}"
        done
    done
    mv "$tree_root.new" "$tree_root"
}
if [[ ! -f "$tree_root/.complete" ]]; then
    echo "making the tree under $tree_root ..."
    rm -rf "$tree_root"
    make_tree
    touch "$tree_root/.complete"
fi
folders=$(find "$tree_root" -type d -not -name '.*' | wc -l)
files=$(find "$tree_root" -type f -name '*.dat' | wc -l)

remove_pages() {
    find "$tree_root" \( -name 00_index.htm -o -name logo.gif -o -name folder.gif \
        -o -name file.gif \) -delete
}

# median, time_run
source "$root/bench/support/timing.sh"

index_args=(-r -q)
[[ -n "$jobs" ]] && index_args+=(-j "$jobs")

# One warm-up run each, so both read the tree from a warm cache.
"$index" "${index_args[@]}" "$tree_root"
(cd "$tree_root" && tree -H . -h -D -o "$out/tree.htm")

printf 'tree of %s folders and %s files, %s cores, median of %s runs:\n' "$folders" "$files" \
    "$(nproc)" "$runs"
for mode in "new pages" "pages replaced"; do
    index_times=() tree_times=()
    for ((i = 0; i < runs; i++)); do
        [[ "$mode" == "new pages" ]] && remove_pages
        sync
        index_times+=("$(time_run "$index" "${index_args[@]}" "$tree_root")")
        tree_times+=("$(cd "$tree_root" && time_run tree -H . -h -D -o "$out/tree.htm")")
    done
    index_median=$(printf '%s\n' "${index_times[@]}" | median)
    tree_median=$(printf '%s\n' "${tree_times[@]}" | median)
    printf '%s:\n' "$mode"
    printf '  tarnwick-index -r -q %s %.3f s  (%s)\n' "${jobs:+-j $jobs }" "$index_median" "${index_times[*]}"
    printf '  tree -H . -h -D -o   %.3f s  (%s)\n' "$tree_median" "${tree_times[*]}"
    awk -v a="$index_median" -v b="$tree_median" -v mode="$mode" \
        'BEGIN { printf "  ratio tarnwick-index / tree, %s: %.2f\n", mode, a / b }'
done
"$index" --check -r -q "$tree_root" >/dev/null || { echo "the check found broken links" >&2; exit 1; }
