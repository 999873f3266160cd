#!/usr/bin/env bash
# Runs every fuzz target (fuzz/) for SECONDS each (default 60), or only the targets
# named after it: scripts/fuzz.sh 600 page_links mount_table. Inputs that reach new code
# are kept in build-sanitize/fuzz/NAME/found and used again by the next run; a finding
# is saved beside them as crash-*, leak-* or timeout-*, and its report is in
# build-sanitize/fuzz/NAME/last-run.log. TARNWICK_FUZZ_JOBS (default 1) targets run at
# once, each at low priority. Exits 1 when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for folder in fuzz/*/corpus; do targets+=("$(basename "$(dirname "$folder")")"); done
fi

bash scripts/build_checked.sh "${targets[@]/#/fuzz_}" >/dev/null
source scripts/sanitizer_options.sh

# Runs one target and prints its line of the summary; fails when it found something.
run_target() {
    local name=$1
    local folder=build-sanitize/fuzz/$name
    mkdir -p "$folder/found"
    local status=0
    nice -n 10 "build-sanitize/bin/fuzz_$name" -max_total_time="$seconds" -timeout=30 \
        -print_final_stats=1 -artifact_prefix="$folder/" \
        "$folder/found" "fuzz/$name/corpus" >"$folder/last-run.log" 2>&1 || status=$?
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$folder/last-run.log")
    local corpus
    corpus=$(find "$folder/found" "fuzz/$name/corpus" -type f | wc -l)
    if [ "$status" -eq 0 ]; then
        printf '%-16s %12s executions, corpus %6s, no finding\n' "$name" "${runs:-?}" "$corpus"
    else
        printf '%-16s %12s executions, FINDING (exit %s): see %s\n' "$name" "${runs:-?}" \
            "$status" "$folder/last-run.log"
        grep -m1 -E '^(FINDING|==[0-9]+==ERROR|SUMMARY)' "$folder/last-run.log" || true
        return 1
    fi
}

jobs=${TARNWICK_FUZZ_JOBS:-1}
failed=0
running=0
for name in "${targets[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
    run_target "$name" &
    running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
exit "$failed"
