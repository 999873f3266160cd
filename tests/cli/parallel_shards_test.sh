#!/usr/bin/env bash
# The README's GNU parallel line, run on this machine (its `-S` host list left out, the
# tree's path changed): the pages of its runs together are the same bytes as one plain
# run's, and a run whose shard holds a folder that cannot be written makes parallel
# exit 1.
# Usage: parallel_shards_test.sh BIN_FOLDER README
set -euo pipefail
bin=$(cd "$1" && pwd)
readme=$2
command -v parallel >/dev/null || { echo "FAIL: GNU parallel is not installed" >&2; exit 1; }

scratch=$(mktemp -d)
locked=
cleanup() {
    if [ -n "$locked" ]; then
        chattr -i "$locked" 2>/dev/null || true
        chmod 0755 "$locked" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The README's line, as words: "parallel -S HOSTS tarnwick-index ... /shared/archive ::: ...".
line=$(grep -o '`parallel [^`]*`' "$readme" | head -n 1 | tr -d '`')
[ -n "$line" ] || fail "no GNU parallel line in $readme"
read -r -a words <<<"$line"
command=()
for ((i = 0; i < ${#words[@]}; i++)); do
    case "${words[i]}" in
    -S) i=$((i + 1)) ;;  # the hosts: here, this machine
    /shared/archive) command+=("$scratch/tree") ;;
    *) command+=("${words[i]}") ;;
    esac
done
[[ " ${command[*]} " == *" --shard "* ]] || fail "the README's parallel line runs no --shard: $line"

for part in alpha beta gamma delta; do
    for section in 1 2 3 4 5; do
        mkdir -p "$scratch/tree/$part/section $section/inner"
        for file in a b c; do
            printf '%s %s %s\n' "$part" "$section" "$file" >"$scratch/tree/$part/section $section/$file.txt"
            printf '%s\n' "$file" >"$scratch/tree/$part/section $section/inner/$file.dat"
        done
    done
done
find "$scratch/tree" -exec touch -h -d '2024-05-06 07:08:09' {} +
# One plain run over the same path (the page titles name it): the pages to compare with.
"$bin/tarnwick-index" -r -q "$scratch/tree" || fail "the plain run failed"
cp -a "$scratch/tree" "$scratch/plain"
remove_pages() { find "$scratch/tree" \( -name 00_index.htm -o -name '*.gif' \) -delete; }
remove_pages

export PATH="$bin:$PATH"
# Its own folder for parallel's notes, so that no user's ~/.parallel is touched.
export PARALLEL_HOME="$scratch/parallel-home"
"${command[@]}" || fail "the README's parallel line failed: ${command[*]}"
diff -r "$scratch/plain" "$scratch/tree" >"$scratch/diff" ||
    fail "the shards' pages differ from one run's: $(head -n 20 "$scratch/diff")"

# A folder that cannot be written: immutable for root, read-only for anyone else.
remove_pages
locked="$scratch/tree/beta/section 2"
if [ "$(id -u)" -eq 0 ]; then
    chattr +i "$locked" || fail "chattr +i is refused here: no unwritable folder for root"
else
    chmod 0555 "$locked"
fi
status=0
"${command[@]}" 2>"$scratch/errors" || status=$?
[ "$status" = 1 ] || fail "one failing shard gave parallel status $status, not 1"
grep -q "beta/section 2" "$scratch/errors" ||
    fail "the unwritable folder was not reported: $(cat "$scratch/errors")"
[ -f "$scratch/tree/beta/section 3/00_index.htm" ] || fail "the other folders got no page"
echo "PASS: the README's parallel line wrote one run's pages; a failing shard failed it"
