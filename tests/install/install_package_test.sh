#!/usr/bin/env bash
# Builds the Debian package from this build into a temporary folder and checks it: its
# dependencies are the ones dpkg-shlibdeps computed from the programs, and it holds the
# installed tree under /usr.
# Usage: install_package_test.sh CPACK BUILD_FOLDER
set -euo pipefail
cpack_command=$1
build=$2

if ! command -v dpkg-shlibdeps >/dev/null || ! command -v file >/dev/null; then
    echo "dpkg-shlibdeps (dpkg-dev) or file is missing: the package cannot be built here"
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
    ./usr/share/icons/hicolor/scalable/apps/tarnwick.svg ./usr/share/man/man1/tarnwick-index.1; do
    grep -qxF "$line" <<<"$contents" || fail "package lacks $line"
done

# The packaged programs carry no run path: they use the system's libraries only.
dpkg-deb -x "$package" "$scratch/unpacked"
for program in tarnwick tarnwick-index; do
    if LC_ALL=C readelf -d "$scratch/unpacked/usr/lib/tarnwick/$program" | grep -Eq 'R(UN)?PATH'; then
        fail "$program carries a run path"
    fi
done
echo "package $(basename "$package") is sound"
