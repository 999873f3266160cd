#!/usr/bin/env bash
# Installs the build under /usr into a temporary DESTDIR and runs the installed programs
# from there: the links in bin/ must lead to lib/tarnwick/, where the help page and the
# three pictures lie beside the programs.
# Usage: install_tree_test.sh CMAKE BUILD_FOLDER
set -euo pipefail
cmake_command=$1
build=$2

scratch=$(mktemp -d)
window_pid=
cleanup() {
    if [ -n "$window_pid" ]; then kill "$window_pid" 2>/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

DESTDIR="$scratch/root" "$cmake_command" --install "$build" --prefix /usr >"$scratch/install.log" ||
    { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
usr="$scratch/root/usr"
program_dir="$usr/lib/tarnwick"

# The layout: one program folder, links in bin/, menu entry, software centre entry,
# icons, the manual pages and the changelog compressed, the copyright file.
for file in lib/tarnwick/tarnwick lib/tarnwick/tarnwick-index lib/tarnwick/tarnwick.htm \
    lib/tarnwick/logo_org.gif lib/tarnwick/fold_org.gif lib/tarnwick/file_org.gif \
    share/applications/tarnwick.desktop share/metainfo/org.example.tarnwick.metainfo.xml \
    share/icons/hicolor/scalable/apps/tarnwick.svg share/icons/hicolor/32x32/apps/tarnwick.png \
    share/man/man1/tarnwick.1.gz share/man/man1/tarnwick-index.1.gz \
    share/doc/tarnwick/copyright share/doc/tarnwick/changelog.gz \
    lib/systemd/user/tarnwick-index@.service; do
    [ -f "$usr/$file" ] || fail "not installed: /usr/$file"
done
for page in tarnwick tarnwick-index; do
    gzip -t "$usr/share/man/man1/$page.1.gz" || fail "the manual page of $page is no gzip file"
    LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$usr/share/man/man1/$page.1.gz" \
        2>"$scratch/man.log" >/dev/null && [ ! -s "$scratch/man.log" ] ||
        { cat "$scratch/man.log" >&2; fail "the manual page of $page does not read cleanly"; }
done
for program in tarnwick tarnwick-index; do
    [ -L "$usr/bin/$program" ] || fail "/usr/bin/$program is not a link"
    # Relative, so it holds under DESTDIR as it will under /.
    [ "$(readlink "$usr/bin/$program")" = "../lib/tarnwick/$program" ] ||
        fail "/usr/bin/$program links to $(readlink "$usr/bin/$program")"
    [ -x "$program_dir/$program" ] || fail "$program is not executable"
done

# The menu entry starts the program on PATH with the folder it is given, is offered for
# folders ("Open with"), names the installed icon, and is valid as the desktop reads it.
entry="$usr/share/applications/tarnwick.desktop"
grep -qx 'Exec=tarnwick %f' "$entry" || fail "menu entry does not start tarnwick on a folder"
grep -qx 'MimeType=inode/directory;' "$entry" || fail "menu entry is not offered for folders"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the menu entry"
grep -qx 'Icon=tarnwick' "$entry" || fail "menu entry does not name the icon tarnwick"
grep -q '^Name\[ja\]=' "$entry" || fail "menu entry has no Japanese name"
grep -q '^Categories=.*Utility;' "$entry" || fail "menu entry has no main category"

# The software centre entry: valid as AppStream reads it (its addresses are not
# fetched), and naming the menu entry that starts the program.
metainfo="$usr/share/metainfo/org.example.tarnwick.metainfo.xml"
appstreamcli validate --no-net --pedantic "$metainfo" >"$scratch/appstream.log" 2>&1 ||
    { cat "$scratch/appstream.log" >&2; fail "appstreamcli rejects the metainfo file"; }
grep -q '^✔ Validation was successful\.$' "$scratch/appstream.log" ||
    { cat "$scratch/appstream.log" >&2; fail "appstreamcli has remarks on the metainfo file"; }
grep -q '<launchable type="desktop-id">tarnwick.desktop</launchable>' "$metainfo" ||
    fail "the metainfo file does not name the menu entry"

# The user service starts the command on PATH, watching the tree its instance names.
unit="$usr/lib/systemd/user/tarnwick-index@.service"
grep -qx 'ExecStart=tarnwick-index --watch --recursive .* %f' "$unit" ||
    fail "the user service does not watch the tree of its instance"
grep -qx 'WantedBy=default.target' "$unit" || fail "the user service cannot be enabled"

# The command line program, started through its link.
version=$("$usr/bin/tarnwick-index" --version) || fail "tarnwick-index --version failed"
[[ $version == "tarnwick-index (Tarnwick) "* ]] || fail "unexpected version line: $version"

# A one-folder run: the page, and the three pictures copied from beside the program.
folder="$scratch/folder"
mkdir -p "$folder/Sub folder"
printf 'hello\n' >"$folder/note.txt"
"$usr/bin/tarnwick-index" -q "$folder" || fail "tarnwick-index on one folder failed"
[ -s "$folder/00_index.htm" ] || fail "no 00_index.htm written"
grep -q 'Sub folder/00_index.htm' "$folder/00_index.htm" || fail "the page does not link the subfolder"
grep -q 'note.txt' "$folder/00_index.htm" || fail "the page does not list the file"
for pair in logo_org.gif:logo.gif fold_org.gif:folder.gif file_org.gif:file.gif; do
    cmp -s "$program_dir/${pair%%:*}" "$folder/${pair##*:}" ||
        fail "${pair##*:} is not a copy of the installed ${pair%%:*}"
done

# The window program answers without a display.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$usr/bin/tarnwick" --version) ||
    fail "tarnwick --version failed"
[ "$version" = "tarnwick (Tarnwick) $(sed -n '1s/^tarnwick (\([^)]*\)).*/\1/p' \
    "$(cd "$(dirname "$0")/../.." && pwd)/packaging/changelog")" ] ||
    fail "tarnwick --version says '$version', not the packaged version"

# The window, started through its link as the menu entry starts it, on a folder: it must
# enter the folder, come up and stay up (no crash, no early exit), and the executable it
# sees as itself, from which it takes its program folder, must lie beside the help page
# and the pictures.
window_folder="$scratch/window folder"
mkdir -p "$window_folder/a" "$scratch/config"
touch "$window_folder/b.txt"
(cd "$scratch" && XDG_CONFIG_HOME="$scratch/config" QT_QPA_PLATFORM=offscreen \
    exec "$usr/bin/tarnwick" "$window_folder" >"$scratch/window.log" 2>&1) &
window_pid=$!
for _ in $(seq 300); do
    [ "$(readlink "/proc/$window_pid/cwd")" = "$window_folder" ] && break
    kill -0 "$window_pid" 2>/dev/null || break
    sleep 0.1
done
[ "$(readlink "/proc/$window_pid/cwd")" = "$window_folder" ] ||
    { cat "$scratch/window.log" >&2; fail "the window did not enter the folder it was given"; }
sleep 2
if ! kill -0 "$window_pid" 2>/dev/null; then
    status=0
    wait "$window_pid" || status=$?
    window_pid=
    cat "$scratch/window.log" >&2
    fail "the installed window ended by itself with status $status"
fi
own_exe=$(readlink "/proc/$window_pid/exe")
kill -TERM "$window_pid"
status=0
wait "$window_pid" || status=$?
window_pid=
[ "$status" -eq 143 ] || { cat "$scratch/window.log" >&2; fail "window ended with status $status, not by the signal"; }
[ "$own_exe" = "$program_dir/tarnwick" ] || fail "the window runs as $own_exe, not from lib/tarnwick"
own_folder=$(dirname "$own_exe")
for file in tarnwick.htm logo_org.gif fold_org.gif file_org.gif; do
    [ -f "$own_folder/$file" ] || fail "$file is not beside the running window"
done
echo "installed tree works"
