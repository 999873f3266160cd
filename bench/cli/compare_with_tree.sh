#!/usr/bin/env bash
# Times `tarnwick-index` where it is used at scale and prints each ratio beside its aim:
#
# - tree: `tarnwick-index -r` over 200,000 files in 2,000 folders against Debian's
#   `tree -H . -h -D -o FILE`, which writes one HTML listing of the same tree with dates
#   and sizes (below 1.0: tarnwick-index is faster). Two ways:
#   - first write: the pages and pictures of the run before are removed (untimed) first,
#     so every run writes 2,000 pages and their pictures afresh;
#   - pages there: each run finds the pages and pictures of the run before, as a
#     re-indexing from cron does.
# - big: `tarnwick-index --stdout` of one folder of 1,000,000 files into a file, with
#   its peak memory.
# - archive: `tarnwick-index -r` over 2,000,000 files in 100,000 folders against
#   `tree -H`, pages there: time and peak memory, and the memory each folder costs
#   (against the same run over a tree of 2,000 folders of the same shape).
# - shards: `--shard K/4` for K = 1 to 4 run one after another over the archive tree,
#   against one plain run: what passing through the other shards' folders costs.
# - watch: `--watch -r` on the archive tree: start-up against the plain `-r`, memory
#   per watched folder (against a watch of the 2,000-folder tree), the time from a
#   change to its page written again, and what the system's inotify watch limit means.
#
# Where an aim lies near what the system calls themselves cost, the floor is printed
# too: `find` listing every folder and looking every file up (its sizes and dates),
# which any listing with dates and sizes must do, and does nothing else.
#
# Each run gives its wall time, its CPU time (user + system, which load on a shared
# machine does not change) and its peak memory; the medians are printed.
#
#   bench/cli/compare_with_tree.sh
#       (BUILD=folder RUNS=n JOBS=n CASES="tree big archive shards watch" TREE=path
#        BIG=path BIG_FILES=n ARCHIVE=path ARCHIVE_RUNS=n INDEX=program BEFORE=program
#        STRACE=1)
#
# INDEX times another tarnwick-index instead of the build's. BEFORE names an older build
# (kept with its pictures beside it) that is timed in turn with the new one, run for run
# on the same tree, so a change is measured before and after under the same load; the
# new/before ratios are printed too. STRACE=1 also counts each program's system calls
# per folder (strace -c -f, one run each way), which do not depend on load either.
# The trees and the big folder are made once under /tmp and reused; the archive tree
# (2,000,000 files) is measured ARCHIVE_RUNS times (default once), each case on its own:
# CASES=archive, CASES=shards, CASES=watch.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD:-$root/build}"
runs="${RUNS:-5}"
jobs="${JOBS:-}"
cases="${CASES:-tree big}"
archive_root="${ARCHIVE:-/tmp/tarnwick-bench-cli-archive}"
archive_small="$archive_root-small"
archive_runs="${ARCHIVE_RUNS:-1}"
top_folders=20         # 20 folders, each with 99 subfolders: 2,000 folders
sub_folders=99
files_per_folder=100   # in each of the 2,000 folders: 200,000 files
tree_root="${TREE:-/tmp/tarnwick-bench-cli-200k}"
big_files="${BIG_FILES:-1000000}"
big_folder="${BIG:-/tmp/tarnwick-bench-cli-$big_files}"
before="${BEFORE:-}"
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
[[ -x /usr/bin/time ]] || { echo "GNU time (/usr/bin/time) is not installed" >&2; exit 1; }

# median
source "$root/bench/support/timing.sh"

# A date within real years for batch b: 1990 to 2024, every month and day.
batch_date() { printf '%d-%02d-%02d 12:%02d' $((1990 + $1 % 35)) $(($1 % 12 + 1)) $(($1 % 28 + 1)) $(($1 % 60)); }

# Files of varied sizes (sparse, none empty) and dates: truncate makes them, touch then
# dates them (the other way round every date would be the moment of making).
make_files() {
    local batch="$1" size="$2"
    shift 2
    truncate -s "$size" "$@"
    touch -d "$(batch_date "$batch")" "$@"
}

make_tree() {
    local folder names i j k
    rm -rf "$tree_root.new"
    for ((i = 0; i < top_folders; i++)); do
        for ((j = -1; j < sub_folders; j++)); do
            folder="$tree_root.new/part $i"
            ((j >= 0)) && folder="$folder/section $j"
            mkdir -p "$folder"
            names=()
            for ((k = 0; k < files_per_folder; k++)); do names+=("$folder/file $k.dat"); done
            make_files $((i * 100 + j + 1)) $(((i * 7919 + (j + 1) * 104729) % 3000000 + 1)) \
                "${names[@]}"
        done
    done
    touch "$tree_root.new/.complete"
    mv "$tree_root.new" "$tree_root"
}

make_big_folder() {
    local names b k
    rm -rf "$big_folder.new"
    mkdir -p "$big_folder.new"
    for ((b = 0; b * 1000 < big_files; b++)); do
        names=()
        for ((k = b * 1000; k < (b + 1) * 1000 && k < big_files; k++)); do
            names+=("$big_folder.new/file $k.dat")
        done
        make_files "$b" $(((b * 7919) % 3000000 + 1)) "${names[@]}"
    done
    touch "$big_folder.new/.complete"
    mv "$big_folder.new" "$big_folder"
}

# Runs a command with its output to $2 and appends "wall cpu peak-MB" of the run to the
# file $1.
measure() {
    local record="$1" output="$2"
    shift 2
    /usr/bin/time -f '%e %U %S %M' -o "$out/time" "$@" >"$output"
    awk '{ printf "%.3f %.3f %.1f\n", $1, $2 + $3, $4 / 1024 }' "$out/time" >>"$record"
}

# The median of column $2 of the file $1.
median_of() { awk -v c="$2" '{ print $c }' "$1" | median; }

# "name: wall s (cpu s CPU, peak MB)" for the runs recorded in $2.
show() {
    printf '  %-28s %7.3f s  (%.3f s CPU, %.0f MB peak)   runs: %s\n' "$1" \
        "$(median_of "$2" 1)" "$(median_of "$2" 2)" "$(median_of "$2" 3)" \
        "$(awk '{ printf "%s ", $1 }' "$2")"
}

# "  label: a / b = r (aim ...)" from the medians of column $4 of the files $2 and $3.
print_ratio() {
    awk -v label="$1" -v a="$(median_of "$2" "$4")" -v b="$(median_of "$3" "$4")" \
        -v aim="$5" 'BEGIN { printf "  %-44s %.2f%s\n", label, a / b, aim == "" ? "" : "   (aim " aim ")" }'
}

# The system calls of one run of the command under strace -c -f: in all, per folder, and
# per folder besides the one lookup that each file needs.
count_calls() {
    local folders="$1" files="$2"
    shift 2
    strace -c -f -o "$out/strace" "$@" >/dev/null 2>&1 || true
    awk -v folders="$folders" -v files="$files" '$NF == "total" {
        printf "%s system calls: %.1f per folder, %.1f per folder besides one per file",
            $4, $4 / folders, ($4 - files) / folders }' "$out/strace"
}

programs=("$index")
names=("tarnwick-index")
if [[ -n "$before" ]]; then
    programs=("$before" "$index")
    names=("before" "tarnwick-index")
fi

# The programs' indexes in the order of run $1: the second of two runs in a row was
# measured up to 7% slower than the first (the first's writes still settling), so the
# order turns with every run.
turn_order() {
    if (($1 % 2 == 0)); then
        printf '%s\n' "${!programs[@]}"
    else
        printf '%s\n' "${!programs[@]}" | tac
    fi
}

printf '%s cores, load average %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"

if [[ " $cases " == *" tree "* ]]; then
    if [[ ! -f "$tree_root/.complete" ]]; then
        echo "making the tree under $tree_root ..."
        rm -rf "$tree_root"
        make_tree
    fi
    folders=$(find "$tree_root" -type d -not -name '.*' | wc -l)
    files=$(find "$tree_root" -type f -name '*.dat' | wc -l)
    remove_pages() {
        find "$tree_root" \( -name 00_index.htm -o -name logo.gif -o -name folder.gif \
            -o -name file.gif \) -delete
    }
    index_args=(-r -q)
    [[ -n "$jobs" ]] && index_args+=(-j "$jobs")

    # One warm-up run each, so all read the tree from a warm cache.
    for program in "${programs[@]}"; do "$program" "${index_args[@]}" "$tree_root"; done
    (cd "$tree_root" && tree -H . -h -D -o "$out/tree.htm")

    printf 'tree of %s folders and %s files, median of %s runs, tarnwick-index %s:\n' \
        "$folders" "$files" "$runs" "${index_args[*]}"
    for mode in "first write" "pages there"; do
        rm -f "$out"/*.runs
        for ((i = 0; i < runs; i++)); do
            for p in $(turn_order "$i"); do
                [[ "$mode" == "first write" ]] && remove_pages
                sync
                measure "$out/$p.runs" /dev/null "${programs[$p]}" "${index_args[@]}" "$tree_root"
            done
            sync
            (cd "$tree_root" && measure "$out/tree.runs" /dev/null tree -H . -h -D -o "$out/tree.htm")
            # The floor: every folder listed and every entry looked up, nothing else.
            measure "$out/floor.runs" /dev/null find "$tree_root" -printf '%s %T@\n'
        done
        printf '%s:\n' "$mode"
        for p in "${!programs[@]}"; do show "${names[$p]}" "$out/$p.runs"; done
        show "tree -H . -h -D -o" "$out/tree.runs"
        show "floor: find -printf" "$out/floor.runs"
        aim=0.20
        [[ "$mode" == "first write" ]] && aim=0.35
        last=$((${#programs[@]} - 1))
        [[ -n "$before" ]] && print_ratio "before / tree" "$out/0.runs" "$out/tree.runs" 1 ""
        print_ratio "tarnwick-index / tree, wall" "$out/$last.runs" "$out/tree.runs" 1 "<= $aim"
        print_ratio "tarnwick-index / tree, CPU" "$out/$last.runs" "$out/tree.runs" 2 ""
        print_ratio "floor / tree, wall (no aim can lie below)" "$out/floor.runs" "$out/tree.runs" 1 ""
        [[ -n "$before" ]] && print_ratio "tarnwick-index / before, wall" "$out/$last.runs" "$out/0.runs" 1 ""
        [[ -n "$before" ]] && print_ratio "tarnwick-index / before, CPU" "$out/$last.runs" "$out/0.runs" 2 ""
        if [[ -n "${STRACE:-}" ]]; then
            for p in "${!programs[@]}"; do
                [[ "$mode" == "first write" ]] && remove_pages
                printf '  %-28s %s\n' "${names[$p]}" \
                    "$(count_calls "$folders" "$files" "${programs[$p]}" "${index_args[@]}" "$tree_root")"
            done
        fi
    done
    "$index" --check -r -q "$tree_root" >/dev/null || { echo "the check found broken links" >&2; exit 1; }
fi

if [[ " $cases " == *" big "* ]]; then
    if [[ ! -f "$big_folder/.complete" ]]; then
        echo "making a folder of $big_files files under $big_folder ..."
        rm -rf "$big_folder"
        make_big_folder
    fi
    # A warm-up run each.
    for program in "${programs[@]}"; do "$program" -q --stdout "$big_folder" >"$out/page.htm"; done
    printf 'one folder of %s files, tarnwick-index --stdout > FILE (%s bytes), median of %s runs:\n' \
        "$big_files" "$(stat -c %s "$out/page.htm")" "$runs"
    rm -f "$out"/*.runs
    for ((i = 0; i < runs; i++)); do
        for p in $(turn_order "$i"); do
            measure "$out/$p.runs" "$out/page.htm" "${programs[$p]}" -q --stdout "$big_folder"
        done
    done
    for p in "${!programs[@]}"; do show "${names[$p]}" "$out/$p.runs"; done
    last=$((${#programs[@]} - 1))
    awk -v peak="$(median_of "$out/$last.runs" 3)" \
        'BEGIN { printf "  %-44s %.0f MB   (aim <= 200 MB)\n", "tarnwick-index peak memory", peak }'
    if [[ -n "$before" ]]; then
        print_ratio "tarnwick-index / before, wall" "$out/$last.runs" "$out/0.runs" 1 "<= 1.00"
        print_ratio "tarnwick-index / before, CPU" "$out/$last.runs" "$out/0.runs" 2 ""
        print_ratio "tarnwick-index / before, peak memory" "$out/$last.runs" "$out/0.runs" 3 ""
    fi
fi

# The archive trees: 100 parts of 999 sections each (100,001 folders with the top), and
# 2 parts (2,001 folders) of the same shape for what each folder adds; 20 files a folder.
make_archive_trees() {
    local tree parts
    for tree in "$archive_root" "$archive_small"; do
        parts=100
        [[ "$tree" == "$archive_small" ]] && parts=2
        if [[ ! -f "$tree/.complete" ]]; then
            echo "making a tree of $((parts * 1000)) folders under $tree ..."
            rm -rf "$tree"
            python3 "$root/bench/support/make_tree.py" "$tree" "$parts" 999 20
        fi
    done
    archive_folders=$(find "$archive_root" -type d | wc -l)
    archive_files=$(find "$archive_root" -type f -name '*.dat' | wc -l)
    small_folders=$(find "$archive_small" -type d | wc -l)
}

# "label: value unit (aim ...)".
print_figure() {
    awk -v label="$1" -v value="$2" -v unit="$3" -v aim="$4" \
        'BEGIN { printf "  %-44s %.2f %s%s\n", label, value, unit, aim == "" ? "" : "   (aim " aim ")" }'
}

if [[ " $cases " == *" archive "* ]]; then
    make_archive_trees
    # Warm-up, which also writes the pages: the runs below find them there.
    "$index" -r -q "$archive_root"
    "$index" -r -q "$archive_small"
    (cd "$archive_root" && tree -H . -h -D -o "$out/tree.htm")
    rm -f "$out"/*.runs
    for ((i = 0; i < archive_runs; i++)); do
        sync
        measure "$out/index.runs" /dev/null "$index" -r -q "$archive_root"
        sync
        (cd "$archive_root" && measure "$out/tree.runs" /dev/null tree -H . -h -D -o "$out/tree.htm")
        measure "$out/floor.runs" /dev/null find "$archive_root" -printf '%s %T@\n'
        measure "$out/small.runs" /dev/null "$index" -r -q "$archive_small"
    done
    printf 'archive: %s folders, %s files, pages there, %s run(s):\n' \
        "$archive_folders" "$archive_files" "$archive_runs"
    show "tarnwick-index -r -q" "$out/index.runs"
    show "tree -H . -h -D -o" "$out/tree.runs"
    show "floor: find -printf" "$out/floor.runs"
    show "tarnwick-index, $small_folders folders" "$out/small.runs"
    print_ratio "tarnwick-index / tree, wall" "$out/index.runs" "$out/tree.runs" 1 "<= 0.20"
    print_ratio "tarnwick-index / tree, CPU" "$out/index.runs" "$out/tree.runs" 2 ""
    print_ratio "floor / tree, wall (no aim can lie below)" "$out/floor.runs" "$out/tree.runs" 1 ""
    print_ratio "tarnwick-index / tree, peak memory" "$out/index.runs" "$out/tree.runs" 3 ""
    print_figure "tarnwick-index peak memory" "$(median_of "$out/index.runs" 3)" MB ""
    print_figure "memory per folder beyond the first $small_folders" \
        "$(awk -v big="$(median_of "$out/index.runs" 3)" -v small="$(median_of "$out/small.runs" 3)" \
            -v n=$((archive_folders - small_folders)) 'BEGIN { print (big - small) * 1024 / n }')" \
        KB "a small fixed cost: <= 1 KB"
fi

if [[ " $cases " == *" shards "* ]]; then
    make_archive_trees
    "$index" -r -q "$archive_root"
    rm -f "$out"/*.runs
    for ((i = 0; i < archive_runs; i++)); do
        sync
        measure "$out/plain.runs" /dev/null "$index" -r -q "$archive_root"
        # The four shards one after another, as one record: their sums.
        rm -f "$out/shard.parts"
        for k in 1 2 3 4; do
            sync
            measure "$out/shard.parts" /dev/null "$index" -r -q --shard "$k/4" "$archive_root"
        done
        awk '{ w += $1; c += $2; if ($3 > m) m = $3 } END { printf "%.3f %.3f %.1f\n", w, c, m }' \
            "$out/shard.parts" >>"$out/shards.runs"
        awk '{ printf "    shard %d/4: %.3f s (%.3f s CPU, %.0f MB peak)\n", NR, $1, $2, $3 }' \
            "$out/shard.parts" >>"$out/shard.lines"
    done
    printf 'archive in 4 shards, one after another (%s folders, pages there), %s run(s):\n' \
        "$archive_folders" "$archive_runs"
    show "tarnwick-index -r -q" "$out/plain.runs"
    show "--shard 1/4 to 4/4, summed" "$out/shards.runs"
    cat "$out/shard.lines"
    print_ratio "4 shards / one run, wall" "$out/shards.runs" "$out/plain.runs" 1 "<= 1.10"
    print_ratio "4 shards / one run, CPU" "$out/shards.runs" "$out/plain.runs" 2 "<= 1.10"
fi

# The resident memory of a process, in MB.
resident_mb() { awk '/^VmRSS:/ { printf "%.1f\n", $2 / 1024 }' "/proc/$1/status"; }

# Starts a watch of the tree $1 with its messages to $2; once it watches, sets watch_pid
# and watch_start, the start-up's wall time.
start_watch() {
    local tree="$1" messages="$2" start
    start=$(date +%s%N)
    "$index" --watch -r "${@:3}" "$tree" 2>"$messages" >/dev/null &
    watch_pid=$!
    for _ in $(seq 6000); do
        grep -q '^watching ' "$messages" && break
        kill -0 "$watch_pid" 2>/dev/null || { cat "$messages" >&2; return 1; }
        sleep 0.05
    done
    grep -q '^watching ' "$messages" || { echo "the watch did not start" >&2; return 1; }
    watch_start=$(awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "%.3f\n", ns / 1e9 }')
}

stop_watch() {
    kill -TERM "$watch_pid" 2>/dev/null || true
    wait "$watch_pid" 2>/dev/null || true
    watch_pid=
}

if [[ " $cases " == *" watch "* ]]; then
    make_archive_trees
    watch_pid=
    trap 'stop_watch; rm -rf "$out"' EXIT
    "$index" -r -q "$archive_root"
    "$index" -r -q "$archive_small"
    rm -f "$out"/*.runs
    measure "$out/plain.runs" /dev/null "$index" -r -q "$archive_root"
    limit=$(cat /proc/sys/fs/inotify/max_user_watches)
    printf 'watch of the archive (%s folders, pages there):\n' "$archive_folders"

    start_watch "$archive_small" "$out/small.messages"
    small_start=$watch_start
    small_rss=$(resident_mb "$watch_pid")
    stop_watch
    start_watch "$archive_root" "$out/watch.messages"
    start=$watch_start
    rss=$(resident_mb "$watch_pid")
    # A change in a folder deep in the tree, three times in different folders, each while
    # the tree is otherwise idle: the time until its page is reported written again.
    latencies=()
    for folder in "part 7/section 500" "part 42/section 3" "part 99/section 998"; do
        before=$(grep -c '^written: ' "$out/watch.messages" || true)
        changed=$(date +%s%N)
        : >"$archive_root/$folder/new file.dat"
        for _ in $(seq 6000); do
            (($(grep -c '^written: ' "$out/watch.messages" || true) > before)) && break
            sleep 0.005
        done
        latencies+=("$(awk -v ns=$(($(date +%s%N) - changed)) 'BEGIN { printf "%.3f\n", ns / 1e9 }')")
        rm -f "$archive_root/$folder/new file.dat"
        sleep 2  # its removal is written again too, before the next change
    done
    stop_watch
    show "tarnwick-index -r -q" "$out/plain.runs"
    printf '  %-28s %7.3f s  (%.0f MB resident once watching)\n' "--watch -r, until watching" "$start" "$rss"
    printf '  %-28s %7.3f s  (%.0f MB resident once watching)\n' "the same, $small_folders folders" \
        "$small_start" "$small_rss"
    print_figure "start-up / plain -r" "$(ratio "$start" "$(median_of "$out/plain.runs" 1)")" "" ""
    print_figure "memory per watched folder" \
        "$(awk -v big="$rss" -v small="$small_rss" -v n=$((archive_folders - small_folders)) \
            'BEGIN { print (big - small) * 1024 * 1024 / n }')" \
        "bytes, besides the kernel's" "<= 1024 bytes"
    print_figure "change to page written again (median)" \
        "$(printf '%s\n' "${latencies[@]}" | median)" "s" "about a second"
    printf '  %-44s %s\n' "  each:" "${latencies[*]}"
    printf '  fs.inotify.max_user_watches here: %s, one watch per folder: ' "$limit"
    if ((limit >= archive_folders)); then
        printf 'the %s folders fit\n' "$archive_folders"
    else
        printf 'the %s folders do not fit\n' "$archive_folders"
    fi
    # At a limit below the tree's folders (made for this run alone in a user namespace of
    # its own, where that works), the command says so once and goes on: every page is
    # written, the folders beyond the limit are not kept current.
    half=$((archive_folders / 2))
    if unshare --user --map-root-user true 2>/dev/null; then
        # unshare and sh exec the command in turn: the process id is the command's.
        unshare --user --map-root-user sh -c \
            'echo "$0" >/proc/sys/user/max_inotify_watches && exec "$@"' \
            "$half" "$index" --watch -r "$archive_root" 2>"$out/limited" >/dev/null &
        watch_pid=$!
        for _ in $(seq 6000); do
            grep -q '^watching ' "$out/limited" && break
            kill -0 "$watch_pid" 2>/dev/null || break
            sleep 0.05
        done
        stop_watch
        printf '  at a limit of %s watches the command says:\n' "$half"
        grep -e '^watching ' -e 'inotify' "$out/limited" | sed 's/^/    /'
    fi
    printf '  to raise the limit until the next boot:  sudo sysctl -w fs.inotify.max_user_watches=%s\n' \
        $((archive_folders * 2 > 524288 ? archive_folders * 2 : 524288))
    printf '  and for good:  echo fs.inotify.max_user_watches=%s | sudo tee /etc/sysctl.d/60-tarnwick-index.conf && sudo sysctl --system\n' \
        $((archive_folders * 2 > 524288 ? archive_folders * 2 : 524288))
fi
