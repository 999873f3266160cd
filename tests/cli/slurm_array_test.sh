#!/usr/bin/env bash
# The README's Slurm array job, run by a real one-node Slurm cluster that this test
# starts for itself (munge, slurmctld and slurmd on their own ports, with their key,
# configuration, state, spool, logs and pid files in a temporary folder; nothing under
# /etc is read or changed):
# - the job script is taken from the README with only its tree's path changed, and the
#   pages its tasks write together are the same bytes as those of one plain run;
# - when a task's shard holds a folder that cannot be written, that task exits 1 and
#   the array job fails: `sbatch --wait` exits 1 and the job completion log records the
#   failed task with exit status 1;
# - the same job with --search: its tasks' pages are one --search run's, and their search
#   page, which reads every shard's parts, finds in headless Chromium what one run's
#   finds (same_search.py).
# Every daemon it started is stopped by its process id, and its folder removed, also
# when the test fails. The daemons and the jobs run as root, as the packages run them.
# Usage: slurm_array_test.sh BIN_FOLDER README
set -euo pipefail
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
readme=$2

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: slurmd runs jobs only when started as root" >&2
    exit 77
fi
for program in munged slurmctld slurmd sbatch sinfo python3 chattr; do
    command -v "$program" >/dev/null || { echo "FAIL: $program is not installed" >&2; exit 1; }
done

scratch=$(mktemp -d)
pids=()
immutable=
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do
        # A daemon still there after ten seconds is killed outright.
        for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
    done
    if [ -n "$immutable" ]; then chattr -i "$immutable" 2>/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    for log in "$scratch"/slurmctld.log "$scratch"/slurmd.log "$scratch"/munged.log; do
        [ -f "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
    done
    exit 1
}

# Waits up to a generous limit for the command given to succeed.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 1200); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "gave up waiting for $what"
}

# The job script: the README's first `#!/bin/sh` block under "#SBATCH", its tree's path
# changed to the test's.
awk '/^```sh$/ { inside = 1; text = ""; next }
     /^```$/ { if (inside && text ~ /^#!\/bin\/sh\n#SBATCH/) { printf "%s", text; exit } inside = 0; next }
     inside { text = text $0 "\n" }' "$readme" >"$scratch/readme-job.sh"
grep -q '^#SBATCH ' "$scratch/readme-job.sh" || fail "no Slurm job script in $readme"
grep -q '/shared/archive' "$scratch/readme-job.sh" || fail "the README's job script names no /shared/archive"
sed "s|/shared/archive|$scratch/tree|g" "$scratch/readme-job.sh" >"$scratch/job.sh"
tasks=$(sed -n 's/.*--array=1-\([0-9]*\).*/\1/p' "$scratch/job.sh")
[ -n "$tasks" ] || fail "the README's job script is no array job"

# A tree of a few dozen folders, so that every task's shard holds some.
for part in alpha beta gamma delta; do
    for section in 1 2 3 4 5 6; do
        mkdir -p "$scratch/tree/$part/section $section/inner"
        for file in a b c; do
            printf '%s %s %s\n' "$part" "$section" "$file" >"$scratch/tree/$part/section $section/$file.txt"
            printf '%s\n' "$file" >"$scratch/tree/$part/section $section/inner/$file.dat"
        done
    done
done
# Dates fixed, so that the tree's pages do not depend on when it was made.
find "$scratch/tree" -exec touch -h -d '2024-05-06 07:08:09' {} +
files=$(find "$scratch/tree" -type f | wc -l)
# One plain run over the same path (the page titles name it): the pages to compare with.
"$bin/tarnwick-index" -r -q "$scratch/tree" || fail "the plain run failed"
cp -a "$scratch/tree" "$scratch/plain"
remove_pages() { find "$scratch/tree" \( -name '00_index.*' -o -name '*.gif' \) -delete; }
remove_pages

# munge with a key of its own.
mkdir -m 0700 "$scratch/munge"
dd if=/dev/urandom of="$scratch/munge/munge.key" bs=1 count=1024 status=none
chmod 0400 "$scratch/munge/munge.key"
munge_socket="$scratch/munge/munge.socket"
# --force: the temporary folder lies below /tmp, which others may write.
munged --foreground --force --socket="$munge_socket" --key-file="$scratch/munge/munge.key" \
    --pid-file="$scratch/munge/munged.pid" --log-file="$scratch/munged.log" \
    --seed-file="$scratch/munge/munged.seed" &
pids+=($!)
wait_for "munged's socket" test -S "$munge_socket"

# Two free ports, from the system.
read -r ctld_port slurmd_port < <(python3 -c '
import socket
sockets = [socket.socket() for _ in range(2)]
for s in sockets: s.bind(("127.0.0.1", 0))
print(*[s.getsockname()[1] for s in sockets])')

host=$(hostname -s)
cpus=$(nproc)
memory=$(awk '/^MemTotal:/ { print int($2 / 1024 / 2) }' /proc/meminfo)
mkdir "$scratch/state" "$scratch/spool"
export SLURM_CONF="$scratch/slurm.conf"
cat >"$SLURM_CONF" <<EOF
ClusterName=tarnwicktest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$munge_socket
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/slurmctld.log
SlurmdLogFile=$scratch/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
SwitchType=switch/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=$scratch/jobcomp.log
ReturnToService=2
SchedulerType=sched/backfill
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF

slurmctld -D -i -f "$SLURM_CONF" >/dev/null 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" >/dev/null 2>&1 &
pids+=($!)
node_idle() { [ "$(sinfo -h -n "$host" -o %t)" = idle ]; }
wait_for "the node to be idle" node_idle

# The README's array job over the tree: its tasks' pages are one plain run's pages.
cd "$scratch"
PATH="$bin:$PATH" sbatch --wait --quiet --output="$scratch/task-%a.out" "$scratch/job.sh" ||
    fail "the array job failed: $(cat "$scratch"/task-*.out 2>/dev/null)"
diff -r "$scratch/plain" "$scratch/tree" >"$scratch/diff" ||
    fail "the $tasks tasks' pages differ from one run's: $(head -n 20 "$scratch/diff")"
[ "$(find "$scratch/tree" -name 00_index.htm | wc -l)" = "$(find "$scratch/tree" -type d | wc -l)" ] ||
    fail "not every folder got its page"

# The same job with --search. The pages are one --search run's; the search page of the
# shards is one run's but for the number of shards whose parts it reads.
"$bin/tarnwick-index" -r -q --search "$scratch/tree" || fail "the plain --search run failed"
cp -a "$scratch/tree" "$scratch/plain-search"
remove_pages
sed 's|^exec tarnwick-index |&--search |' "$scratch/job.sh" >"$scratch/search-job.sh"
grep -q -- '--search' "$scratch/search-job.sh" || fail "no tarnwick-index in the job script to add --search to"
PATH="$bin:$PATH" sbatch --wait --quiet --output="$scratch/search-%a.out" "$scratch/search-job.sh" ||
    fail "the array job with --search failed: $(cat "$scratch"/search-*.out 2>/dev/null)"
diff -r -x '00_index.search.*' "$scratch/plain-search" "$scratch/tree" >"$scratch/diff" ||
    fail "the $tasks --search tasks' pages differ from one run's: $(head -n 20 "$scratch/diff")"
for ((task = 1; task <= tasks; task++)); do
    [ -f "$scratch/tree/00_index.search.${task}of$tasks.0.js" ] || fail "task $task wrote no search part"
done
diff "$scratch/plain-search/00_index.search.htm" "$scratch/tree/00_index.search.htm" >"$scratch/diff" || true
[ "$(grep -c '^[<>]' "$scratch/diff")" = 2 ] && grep -q "^> .*\"shards\": $tasks," "$scratch/diff" ||
    fail "the shards' search page is not one run's with $tasks shards: $(head -n 20 "$scratch/diff")"
"$bin/tarnwick-index" --check -r -q --search "$scratch/tree" >"$scratch/check" ||
    fail "--check finds the shards' search broken: $(head -n 20 "$scratch/check")"
/usr/bin/python3 "$here/same_search.py" "$scratch/plain-search/00_index.search.htm" \
    "$scratch/tree/00_index.search.htm" "$files" '?' 'txt' 'a' '/section 4' '/gamma inner' 'd*t' \
    >"$scratch/same-search" || fail "$(cat "$scratch/same-search")"

# A folder that cannot be written (immutable: root writes anywhere else): the task whose
# shard holds it exits 1, the others 0, and the array job fails.
remove_pages
immutable="$scratch/tree/gamma/section 4"
chattr +i "$immutable" || fail "chattr +i is refused here: no unwritable folder for root"
failing_task=
for ((task = 1; task <= tasks; task++)); do
    if "$bin/tarnwick-index" -r --dry-run --shard "$task/$tasks" "$scratch/tree" 2>/dev/null |
        grep -qxF "$immutable"; then
        failing_task=$task
    fi
done
[ -n "$failing_task" ] || fail "no shard holds $immutable (--dry-run --shard)"
: >"$scratch/jobcomp.log"
status=0
PATH="$bin:$PATH" sbatch --wait --quiet --output="$scratch/failing-%a.out" "$scratch/job.sh" || status=$?
[ "$status" = 1 ] || fail "the array job with an unwritable folder gave sbatch --wait status $status, not 1"
grep -q "gamma/section 4" "$scratch/failing-$failing_task.out" ||
    fail "task $failing_task did not report the unwritable folder: $(cat "$scratch/failing-$failing_task.out")"
# The completion log: one line a task, the failing one FAILED with exit status 1.
wait_for "the completion log of $tasks tasks" \
    test "$(grep -c . "$scratch/jobcomp.log")" -ge "$tasks"
grep -q "JobState=FAILED .*ExitCode=1:0" "$scratch/jobcomp.log" ||
    fail "the completion log holds no task FAILED with exit status 1: $(cat "$scratch/jobcomp.log")"
[ "$(grep -c "JobState=FAILED" "$scratch/jobcomp.log")" = 1 ] ||
    fail "another task than $failing_task failed: $(cat "$scratch/jobcomp.log")"
grep "JobState=FAILED" "$scratch/jobcomp.log" | grep -q "ArrayTaskId=$failing_task " ||
    fail "the failed task is not task $failing_task: $(cat "$scratch/jobcomp.log")"
# The other folders got their pages all the same.
[ -f "$scratch/tree/gamma/section 5/00_index.htm" ] || fail "the other folders got no page"
echo "PASS: $tasks Slurm tasks wrote one run's pages and search; a failing task failed the array job"
