#!/usr/bin/env bash
# Builds the Debian package from this build into a temporary folder and checks it: its
# dependencies are the ones dpkg-shlibdeps computed from the programs, it holds the
# installed tree under /usr, and Debian's own checker, lintian, finds no error and no
# warning in it.
# Usage: install_package_test.sh CPACK BUILD_FOLDER
set -euo pipefail
cpack_command=$1
build=$2

if ! command -v dpkg-shlibdeps >/dev/null || ! command -v file >/dev/null ||
    ! command -v lintian >/dev/null; then
    echo "dpkg-shlibdeps (dpkg-dev), file or lintian is missing: the package cannot be built and checked here"
    exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$cpack_command" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
packages=("$scratch"/tarnwick_*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || fail "no single tarnwick_*.deb made"
package=${packages[0]}

depends=$(dpkg-deb -f "$package" Depends)
# Computed from the programs: the Qt libraries they link, ICU and the C and C++ runtimes,
# each with the lowest version that provides the symbols used.
for library in libc6 'libstdc\+\+6' 'libicu[0-9]+' libqt6core6 libqt6gui6 libqt6widgets6; do
    [[ $depends =~ (^|, )$library\ \(\>=\ [^\)]+\) ]] || fail "Depends lacks $library: $depends"
done
[ "$(dpkg-deb -f "$package" Package)" = tarnwick ] || fail "package is not named tarnwick"

# One line per entry: its path, and for a link "path -> target".
contents=$(dpkg-deb -c "$package" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }')
for line in "./usr/bin/tarnwick -> ../lib/tarnwick/tarnwick" \
    "./usr/bin/tarnwick-index -> ../lib/tarnwick/tarnwick-index" \
    ./usr/lib/tarnwick/tarnwick ./usr/lib/tarnwick/tarnwick-index ./usr/lib/tarnwick/tarnwick.htm \
    ./usr/lib/tarnwick/logo_org.gif ./usr/lib/tarnwick/fold_org.gif ./usr/lib/tarnwick/file_org.gif \
    ./usr/share/applications/tarnwick.desktop ./usr/share/icons/hicolor/32x32/apps/tarnwick.png \
    ./usr/share/icons/hicolor/scalable/apps/tarnwick.svg ./usr/share/metainfo/org.example.tarnwick.metainfo.xml \
    ./usr/share/man/man1/tarnwick.1.gz ./usr/share/man/man1/tarnwick-index.1.gz \
    ./usr/share/doc/tarnwick/copyright ./usr/share/doc/tarnwick/changelog.gz; do
    grep -qxF "$line" <<<"$contents" || fail "package lacks $line"
done

# The packaged programs carry no run path: they use the system's libraries only.
dpkg-deb -x "$package" "$scratch/unpacked"
for program in tarnwick tarnwick-index; do
    if LC_ALL=C readelf -d "$scratch/unpacked/usr/lib/tarnwick/$program" | grep -Eq 'R(UN)?PATH'; then
        fail "$program carries a run path"
    fi
done
# The copyright file carries the licence of LICENSE, word for word.
source_root="$(cd "$(dirname "$0")/../.." && pwd)"
copyright="$scratch/unpacked/usr/share/doc/tarnwick/copyright"
grep -qx 'License: Expat' "$copyright" || fail "the copyright file names no Expat (MIT) licence"
grep -qxF "Copyright: $(sed -n 's/^Copyright (c) //p' "$source_root/LICENSE")" "$copyright" ||
    fail "the copyright file does not name the holders of LICENSE"
diff <(sed -n '/^Permission/,$p' "$source_root/LICENSE" | tr -s ' \n' ' ') \
    <(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ \.$//; s/^ //' |
        tr -s ' \n' ' ') >/dev/null || fail "the copyright file's terms are not those of LICENSE"

# Debian's checker: no error and no warning (notes at the info level are fine), and,
# but in the checked build that leaves them out for its sanitizers, every protection
# Debian builds its own programs with (a program run as root wants them all).
lintian --fail-on error,warning --display-info "$package" >"$scratch/lintian.log" 2>&1 ||
    { cat "$scratch/lintian.log" >&2; fail "lintian reports errors or warnings"; }
if ! grep -qE '^TARNWICK_(SANITIZE|FUZZ):BOOL=ON$' "$build/CMakeCache.txt" &&
    grep -q 'hardening-no-' "$scratch/lintian.log"; then
    grep 'hardening-no-' "$scratch/lintian.log" >&2
    fail "the programs are built without some of the usual protections"
fi
echo "package $(basename "$package") is sound"
