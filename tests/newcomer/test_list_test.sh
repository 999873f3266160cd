#!/usr/bin/env bash
# The test list that ctest shows holds only tests: an entry point that another test
# starts as a child process (it skips itself when run on its own) must not be listed,
# where it would read as a test that could not run.
# Usage: test_list_test.sh SOURCE_DIR BUILD_DIR CTEST
set -euo pipefail
source_dir=$1 build_dir=$2 ctest=$3

# Suites whose tests skip themselves unless started as a child.
mapfile -t child_suites < <(
    find "$source_dir/tests" -name '*.cpp' -print0 | xargs -0 awk '
        /^TEST(_F)?\(/ { suite = $0; sub(/^TEST(_F)?\(/, "", suite); sub(/,.*/, "", suite) }
        /if \(!(test::)?InChildProcess\(\)\) GTEST_SKIP\(\)/ { print suite }' | sort -u)
if [ ${#child_suites[@]} -eq 0 ]; then
    echo "no child entry point found in the test sources" >&2
    exit 1
fi

listing=$("$ctest" --test-dir "$build_dir" -N)
if ! grep -q 'Total Tests: [1-9]' <<<"$listing"; then
    echo "ctest listed no test:" >&2
    echo "$listing" >&2
    exit 1
fi
status=0
for suite in "${child_suites[@]}"; do
    if grep -E "Test +#[0-9]+: ${suite}\." <<<"$listing" >&2; then
        echo "child entry points of $suite are listed as tests" >&2
        status=1
    fi
done
exit $status
