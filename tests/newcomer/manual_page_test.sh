#!/usr/bin/env bash
# What `tarnwick-index --help` lists, its manual page explains: each long option of the
# help has an entry of its own among the manual page's options, and both say that "--"
# ends the options, which a folder whose name starts with "-" needs.
# Usage: manual_page_test.sh TARNWICK_INDEX MANUAL_PAGE
set -euo pipefail
program=$1
page=$2

help=$("$program" --help)
# The entries of the manual page: the tag line after each .TP, with roff's "\-" as "-".
entries=$(awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' "$page" | sed 's/\\-/-/g')
mapfile -t options < <(sed -n '/^Options:/,/^Arguments:/p' <<<"$help" |
    grep -oE '^ +(-[a-zA-Z], )?--[a-z][a-z-]*' | grep -oE -- '--[a-z][a-z-]*')
if [ ${#options[@]} -lt 10 ]; then
    echo "FAIL: --help lists no options as expected:" >&2
    echo "$help" >&2
    exit 1
fi

status=0
for option in "${options[@]}" --; do
    if ! grep -qE -- "(^|[ \"])${option}([ \"]|$)" <<<"$entries"; then
        echo "FAIL: the manual page $page has no entry for $option" >&2
        status=1
    fi
done
if ! grep -qE -- ' -- -' <<<"$help"; then
    echo "FAIL: --help does not show how \"--\" gives a folder whose name starts with \"-\"" >&2
    status=1
fi
exit $status
